// Classic table operations in the real page: the time from the program's
// signal write to the page's finished update (layout included), against
// hand-written DOM code doing the same in the same page. Median of several
// runs; also the size of each patch.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "../common/paired_ratio.h"
#include "desktop/web_view_host.h"
#include "reactive/async/glib_loop.h"
#include "reactive/reactive.h"

namespace {

using namespace tv;
using rx::El;
using rx::el;

struct Row {
  int id;
  std::string label;
};

// Holds the program-side state that TableView renders: the signals the operations write, plus the
// counters that generate data. One Store lives through the whole run, so ids and the random
// sequence carry on from one operation to the next.
struct Store {
  rx::Signal<std::vector<Row>> rows;
  // Holds a row id, not a position. Ids start at 1, so 0 matches no row and means nothing is
  // selected.
  rx::Signal<int> selected{0};
  // Rows carry a click handler (a callback from the table) in their props.
  rx::Signal<bool> handlers{false};
  int next_id = 1;
  std::uint32_t seed = 1;

  // Draws three words with a linear congruential generator whose state is `seed`, so labels are
  // pseudo-random without depending on time. The 32-bit unsigned state wraps on overflow, which
  // the generator relies on.
  std::string label() {
    static const char* adj[] = {"pretty", "large",    "big",   "small",  "tall",  "short",
                                "long",   "handsome", "plain", "quaint", "clean", "elegant",
                                "easy",   "angry",    "crazy", "helpful"};
    static const char* colour[] = {"red",   "yellow", "blue",  "green", "pink",
                                   "brown", "purple", "white", "black", "orange"};
    static const char* noun[] = {"table", "chair", "house",   "bbq",      "desk",
                                 "car",   "pony",  "cookie",  "sandwich", "burger",
                                 "pizza", "mouse", "keyboard"};
    auto r = [&](int n) {
      seed = seed * 1103515245u + 12345u;
      // Drops the low 16 bits, which are the least random in this kind of generator. From seed 1
      // the state becomes 1103527590, the shift gives 16838, and 16838 % 16 = 6 picks index 6.
      return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    // The arguments 16, 10 and 13 are the lengths of the three word arrays; change them together,
    // or words become unreachable or the index runs past the end.
    return fmt::format("{} {} {}", adj[r(16)], colour[r(10)], noun[r(13)]);
  }
  // Takes ids from `next_id`, so no two builds share an id. Since ids serve as row keys, data from
  // a second build never matches rows already in the table.
  std::vector<Row> build(int n) {
    std::vector<Row> v;
    v.reserve(n);
    for (int i = 0; i < n; ++i) v.push_back({next_id++, label()});
    return v;
  }
};
// Points to the Store local to main, without owning it. It must be set before TableView is
// mounted, because the component and its click callback reach the state through it.
Store* g_store = nullptr;

// One row as a component: a row whose props did not change is not rendered
// again when the table is.
struct RowProps {
  int id;
  std::string label;
  bool selected;
  // Compares all three fields, and this equality decides whether a row is skipped. A new field
  // that affects the output belongs in this struct, so that it takes part in the comparison.
  bool operator==(const RowProps&) const = default;
};

// The row's elements; `on_label` (when set) handles clicks on the label.
El row_el(int row, const std::string& label, bool selected, rx::EventHandler on_label) {
  auto id = std::to_string(row);
  El link = el("a").text(label);
  // RowView passes nullptr, so its links get no listener at all; just the handler variant pays for
  // one.
  if (on_label) link.on("click", std::move(on_label));
  return el("tr")
      .cls(selected ? "danger" : "")
      .children(el("td").cls("col-md-1").text(id), el("td").cls("col-md-4").child(std::move(link)),
                el("td")
                    .cls("col-md-1")
                    .child(el("a").child(el("span").cls("glyphicon glyphicon-remove"))),
                el("td").cls("col-md-6"));
}

El RowView(rx::Cx&, const RowProps& r) {
  return row_el(r.id, r.label, r.selected, nullptr);
}

// A row with a handler from its table: the callback keeps its identity, so
// rows whose label and selection did not change are still skipped.
struct HandlerRowProps {
  int id;
  std::string label;
  bool selected;
  rx::Callback<void(int)> pick;
  bool operator==(const HandlerRowProps&) const = default;
};

El HandlerRowView(rx::Cx&, const HandlerRowProps& r) {
  // Copies the callback and the id into the closure, because a click comes long after this render,
  // when the reference `r` may no longer be valid.
  return row_el(r.id, r.label, r.selected, [pick = r.pick, row = r.id](rx::Event&) { pick(row); });
}

// Builds the list of row components from the store on each render, leaving it to props equality to
// decide which rows do further work. Labels are copied into the props, so this loop costs time for
// every row even when a single one changes.
El TableView(rx::Cx& cx) {
  const auto& rows = g_store->rows.read();
  int selected = g_store->selected.read();
  bool handlers = g_store->handlers.read();
  // The row passes its own id when clicked, so one callback serves the whole table. A separate
  // closure per row would make the props differ on each render and defeat the skipping.
  auto pick = cx.callback<void(int)>([](int id) { g_store->selected.set(id); });
  std::vector<El> trs;
  trs.reserve(rows.size());
  for (const auto& r : rows) {
    if (handlers)
      trs.push_back(rx::component(HandlerRowView,
                                  HandlerRowProps{r.id, r.label, r.id == selected, pick},
                                  "HandlerRowView")
                        .key(std::to_string(r.id)));
    else
      trs.push_back(rx::component(RowView, RowProps{r.id, r.label, r.id == selected}, "RowView")
                        .key(std::to_string(r.id)));
  }
  // Each child is keyed by row id, so a swap or a removal can be matched to existing rows instead
  // of rewriting everything after the changed position.
  return el("table").cls("table").child(el("tbody").children_list(std::move(trs)));
}

// The same operations written by hand against the DOM, on the same data.
const char* kHandWritten = R"JS(
window.hand = (function () {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const table = document.createElement('table');
  table.className = 'table';
  const tbody = document.createElement('tbody');
  table.appendChild(tbody);
  host.appendChild(table);
  let rows = [];
  let selected = null;
  let handlers = false;
  const api = {};
  function makeRow(d) {
    const tr = document.createElement('tr');
    const td1 = document.createElement('td'); td1.className = 'col-md-1'; td1.textContent = String(d.id);
    const td2 = document.createElement('td'); td2.className = 'col-md-4';
    const a = document.createElement('a'); a.textContent = d.label; td2.appendChild(a);
    if (handlers) a.addEventListener('click', () => api.select(rows.indexOf(tr)));
    const td3 = document.createElement('td'); td3.className = 'col-md-1';
    const a2 = document.createElement('a'); const span = document.createElement('span');
    span.className = 'glyphicon glyphicon-remove'; a2.appendChild(span); td3.appendChild(a2);
    const td4 = document.createElement('td'); td4.className = 'col-md-6';
    tr.appendChild(td1); tr.appendChild(td2); tr.appendChild(td3); tr.appendChild(td4);
    tr.__label = a;
    return tr;
  }
  function append(data) {
    const frag = document.createDocumentFragment();
    for (const d of data) { const tr = makeRow(d); rows.push(tr); frag.appendChild(tr); }
    tbody.appendChild(frag);
  }
  return Object.assign(api, {
    withHandlers(on) { handlers = on; },
    create(data) { this.clear(); append(data); },
    append(data) { append(data); },
    update(suffix) { for (let i = 0; i < rows.length; i += 10) rows[i].__label.textContent += suffix; },
    select(i) { if (selected) selected.className = ''; selected = rows[i]; selected.className = 'danger'; },
    swap(i, j) {
      const a = rows[i], b = rows[j];
      const afterB = b.nextSibling;
      tbody.insertBefore(b, a);
      tbody.insertBefore(a, afterB);
      rows[i] = b; rows[j] = a;
    },
    remove(i) { rows[i].remove(); rows.splice(i, 1); },
    clear() { tbody.textContent = ''; rows = []; selected = null; },
  });
})();
0
)JS";

// Times one operation at a time against the page in `host_`. It pumps the default GLib main loop
// itself while waiting, so replies from the page arrive inside these calls.
class Bench {
 public:
  explicit Bench(desktop::WebViewHost& host) : host_(host) {}

  // Runs `js` and waits for its value.
  void eval(const std::string& js) {
    // The callback captures this local by reference. That holds because the loop below does not
    // return until the callback has set it, whether the script succeeded or failed.
    bool done = false;
    host_.evaluate(js, [&](base::Result<std::string> r) {
      if (!r.ok()) fmt::print(stderr, "script failed: {}\n", r.error().chain());
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
  }
  // The framework: the write, the flush (normally the next loop turn) and the
  // page applying the patch and laying out.
  // Lays out what preparing the table left, so the timed step does only its own work.
  void settle() { eval("document.body.offsetHeight"); }
  double framework(const std::function<void()>& write) {
    settle();
    gint64 t0 = g_get_monotonic_time();
    write();
    host_.runtime().flush();
    // Taken before waiting for the page, so it covers just the signal write and the flush. The
    // clock counts microseconds, hence the division by 1000.
    program_ms = (g_get_monotonic_time() - t0) / 1000.0;
    // Reading offsetHeight forces the page to compute layout, and eval waits for the answer, so
    // the total includes that work.
    eval("document.body.offsetHeight");
    return (g_get_monotonic_time() - t0) / 1000.0;
  }
  // Belongs to the latest framework() call and is overwritten by the next one; read it straight
  // after the call. hand() leaves it alone.
  double program_ms = 0;
  // The same messages as the framework's path: the work in one script, then
  // the probe that waits for layout.
  double hand(const std::string& call) {
    // Settles outside the timed span, just as framework() does, so neither side is charged for the
    // other's leftover layout.
    settle();
    gint64 t0 = g_get_monotonic_time();
    host_.run_script(call + ";");
    eval("document.body.offsetHeight");
    return (g_get_monotonic_time() - t0) / 1000.0;
  }

 private:
  desktop::WebViewHost& host_;
};

// Writes the rows as an array literal to paste into a script, with labels going through
// rx::js::lit. No rows give "[]". The doubled braces are fmt's escape for single ones.
std::string rows_json(const std::vector<Row>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    out += fmt::format("{{\"id\":{},\"label\":{}}}", rows[i].id, rx::js::lit(rows[i].label));
  }
  return out + "]";
}

// Takes a copy because sorting reorders it. Needs at least one sample; with an odd count, as all
// the run counts below are, the result is the exact middle value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One benchmark line. `prepare` runs before each timed step, followed by either `write` or `hand`,
// never both, so every sample starts from a freshly built table.
struct Op {
  const char* name;
  int runs;
  std::function<void(Store&, Bench&)> prepare;  // both sides start alike
  std::function<void(Store&)> write;            // the framework's signal write
  std::function<std::string(Store&)> hand;      // the hand-written call (data made before timing)
};

}  // namespace

int main(int argc, char** argv) {
  // Fails when no display can be opened. Exit code 1 means this, while 2 is kept for a ratio over
  // the limit.
  if (!gtk_init_check(&argc, &argv)) {
    fmt::print(stderr, "needs a display (run under xvfb-run)\n");
    return 1;
  }
  // The loop and the store are declared before the host, so they are destroyed after it.
  rx::GlibLoop loop;
  Store store;
  g_store = &store;
  desktop::WebViewHost host(desktop::WebViewHost::Options{});
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A fixed size gives both tables the same layout width in every run.
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 900);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  gtk_widget_show_all(win);
  while (!host.ready()) g_main_context_iteration(nullptr, TRUE);
  // Mounted once for the whole run; from here on the table changes through signal writes alone.
  host.runtime().mount(rx::component(TableView, "TableView"));
  Bench bench(host);
  // Defines `window.hand`, which every later "hand." script depends on.
  bench.eval(kHandWritten);

  // Empties both tables and then fills them with the same `n` rows, or leaves them empty when n is
  // 0. Clearing and flushing first means the new rows are not patched over those of the previous
  // run.
  auto reset = [&](Store& s, Bench& b, int n, bool handlers = false) {
    s.rows.set({});
    s.selected.set(0);
    s.handlers.set(handlers);
    host.runtime().flush();
    b.eval("hand.clear()");
    // Has to come before hand.create, since the script decides whether to attach a listener at the
    // moment it makes each row.
    b.eval(handlers ? "hand.withHandlers(true)" : "hand.withHandlers(false)");
    if (n > 0) {
      auto data = s.build(n);
      s.rows.set(data);
      host.runtime().flush();
      b.eval("hand.create(" + rows_json(data) + ")");
    }
  };

  // Shared by the lambdas below: `prepare` fills both, then `write` uses the vector and `hand` the
  // JSON. Building and serialising the data thus stays outside the timing.
  std::string pending_json;
  std::vector<Row> pending;
  std::vector<Op> ops = {
      {"create 1,000 rows", 15,
       [&](Store& s, Bench& b) {
         reset(s, b, 0);
         pending = s.build(1000);
         pending_json = rows_json(pending);
       },
       [&](Store& s) { s.rows.set(pending); },
       [&](Store&) { return "hand.create(" + pending_json + ")"; }},
      {"replace 1,000 rows", 15,
       [&](Store& s, Bench& b) {
         reset(s, b, 1000);
         // The new rows get fresh ids: if reset used 1 to 1000, these are 1001 to 2000. No key
         // carries over, so this measures a full replacement.
         pending = s.build(1000);
         pending_json = rows_json(pending);
       },
       [&](Store& s) { s.rows.set(pending); },
       [&](Store&) { return "hand.create(" + pending_json + ")"; }},
      {"update every 10th row", 31, [&](Store& s, Bench& b) { reset(s, b, 1000); },
       [&](Store& s) {
         auto w = s.rows.write();
         // Touches indices 0, 10, up to 990, so 100 of the 1000 rows get new props and the other
         // 900 compare equal. hand.update steps through its rows the same way.
         for (std::size_t i = 0; i < w->size(); i += 10) (*w)[i].label += " !!!";
       },
       [&](Store&) { return std::string("hand.update(' !!!')"); }},
      {"select a row", 31, [&](Store& s, Bench& b) { reset(s, b, 1000); },
       [&](Store& s) { s.selected.set(s.rows.peek()[500].id); },
       [&](Store&) { return std::string("hand.select(500)"); }},
      {"select a row whose rows carry handlers", 31,
       [&](Store& s, Bench& b) { reset(s, b, 1000, true); },
       [&](Store& s) { s.selected.set(s.rows.peek()[500].id); },
       [&](Store&) { return std::string("hand.select(500)"); }},
      {"swap two rows", 31, [&](Store& s, Bench& b) { reset(s, b, 1000); },
       [&](Store& s) {
         auto w = s.rows.write();
         // Second and second-to-last of the 1000 rows, so the two are far apart and the 996
         // between them keep their order.
         std::swap((*w)[1], (*w)[998]);
       },
       [&](Store&) { return std::string("hand.swap(1, 998)"); }},
      {"remove a row", 31, [&](Store& s, Bench& b) { reset(s, b, 1000); },
       [&](Store& s) {
         auto w = s.rows.write();
         // The 499 rows behind index 500 move up one position, but their keys and props stay the
         // same.
         w->erase(w->begin() + 500);
       },
       [&](Store&) { return std::string("hand.remove(500)"); }},
      {"create 10,000 rows", 5,
       [&](Store& s, Bench& b) {
         reset(s, b, 0);
         pending = s.build(10000);
         pending_json = rows_json(pending);
       },
       [&](Store& s) { s.rows.set(pending); },
       [&](Store&) { return "hand.create(" + pending_json + ")"; }},
      {"append 1,000 rows", 15,
       [&](Store& s, Bench& b) {
         reset(s, b, 1000);
         pending = s.build(1000);
         pending_json = rows_json(pending);
       },
       [&](Store& s) {
         auto w = s.rows.write();
         // Copies the pending rows behind the existing 1000, whose props do not change.
         w->insert(w->end(), pending.begin(), pending.end());
       },
       [&](Store&) { return "hand.append(" + pending_json + ")"; }},
      {"clear 1,000 rows", 31, [&](Store& s, Bench& b) { reset(s, b, 1000); },
       [&](Store& s) { s.rows.set({}); }, [&](Store&) { return std::string("hand.clear()"); }},
  };

  fmt::print(
      "| operation | framework ms | of which program ms | hand-written ms | ratio | patch ops | "
      "patch bytes |\n");
  fmt::print("|---|---:|---:|---:|---:|---:|---:|\n");
  // Counts the operations whose ratio passes the limit; it decides the exit code. Operations
  // skipped by the filter do not count.
  int over = 0;
  // TV_BENCH_ONLY=<part of a name> runs only the matching operations.
  const char* only = std::getenv("TV_BENCH_ONLY");
  for (auto& op : ops) {
    // A case-sensitive substring match: "1,000" selects the create, replace, append and clear
    // operations of that size, but not "create 10,000 rows".
    if (only && std::string_view(op.name).find(only) == std::string_view::npos) continue;
    std::vector<double> fw, hw, prog;
    std::size_t patch_ops = 0, patch_bytes = 0;
    auto run_framework = [&] {
      // Only one side's table is in the page while the other is timed.
      op.prepare(store, bench);
      // Must follow `prepare`, which fills the hand-written table too.
      bench.eval("hand.clear()");
      fw.push_back(bench.framework([&] { op.write(store); }));
      prog.push_back(bench.program_ms);
      // Read before anything else flushes, since run_hand and the next `prepare` flush as well.
      // The values are overwritten on each run, so the printed sizes are those of the last
      // framework run.
      patch_ops = host.runtime().last_patch_ops();
      patch_bytes = host.runtime().last_patch_bytes();
    };
    auto run_hand = [&] {
      op.prepare(store, bench);
      // Emptying the store here does not disturb the call built below, because the `hand` lambdas
      // use `pending_json` or fixed indices, not the store's rows.
      store.rows.set({});
      host.runtime().flush();
      // Built before the clock starts, as the string can hold the JSON of up to 10,000 rows.
      std::string call = op.hand(store);
      hw.push_back(bench.hand(call));
    };
    // Alternating which side goes first keeps a slow spell of the machine
    // from always landing on the same side.
    for (int i = 0; i < op.runs; ++i) bench::alternate_pair(i, run_hand, run_framework);
    double f = median(fw), h = median(hw);
    // Divides the two medians rather than taking the median of per-pair ratios. A zero time on the
    // hand-written side gives 0, which avoids dividing by zero and does not count as over.
    double ratio = h > 0 ? f / h : 0;
    // The limit itself passes: 3.0 ms against 2.0 ms is 1.5 and is accepted, while 3.2 ms gives
    // 1.6 and counts.
    if (ratio > 1.5) ++over;
    fmt::print("| {} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {} | {} |\n", op.name, f, median(prog),
               h, ratio, patch_ops, patch_bytes);
  }
  // Takes the components down while the window, the page and the store they use still exist.
  host.runtime().unmount_all();
  gtk_widget_destroy(win);
  return over == 0 ? 0 : 2;
}

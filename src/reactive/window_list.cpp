#include "reactive/window_list.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "reactive/cx.h"
#include "reactive/eval.h"
#include "reactive/handle.h"
#include "reactive/ref.h"
#include "reactive/signal.h"

namespace tv::rx {

namespace {

using base::json::Json;

// The page side: reports [top, bottom, columns, row height] whenever one of
// them changed (a scroll of the panel, a resize of the list, the panel or the
// panel's content), and scrolls the panel to a band of the list on request.
// It stops once the list's element has left the page (the observer hears of
// the removal) and lets go of it: the channel's promise may wait for ever.
constexpr const char* kWatch = R"JS(
if (!grid) return;
const panel = __tv.panelOf(grid);
const target = panel || window;
let last = '';
const viewTop = () => panel ? panel.getBoundingClientRect().top + panel.clientTop : 0;
const origin = () => grid.getBoundingClientRect().top + grid.clientTop;
const report = () => {
  if (!grid) return;
  if (!grid.isConnected) return stop();
  const cs = getComputedStyle(grid);
  const tracks = cs.display.indexOf('grid') >= 0
      ? cs.gridTemplateColumns.split(' ').filter(Boolean).length : 1;
  const columns = Math.max(1, tracks);
  const n = grid.children.length;
  let rowHeight = 0;
  if (n) {
    const gap = parseFloat(cs.rowGap) || 0;
    const first = grid.firstElementChild.getBoundingClientRect();
    const end = grid.lastElementChild.getBoundingClientRect();
    rowHeight = (end.bottom - first.top + gap) / Math.ceil(n / columns);
  }
  const top = Math.max(viewTop(), 0);
  const bottom = Math.min(panel ? viewTop() + panel.clientHeight : innerHeight, innerHeight);
  const at = origin();
  const v = [top - at, bottom - at, columns, rowHeight];
  const key = v.map((x) => x.toFixed(1)).join();
  if (key === last) return;
  last = key;
  send(v);
};
const observer = new ResizeObserver(report);
const stop = () => {
  target.removeEventListener('scroll', report);
  observer.disconnect();
  grid = null;
};
target.addEventListener('scroll', report, {passive: true});
observer.observe(grid);
if (panel) {
  observer.observe(panel);
  if (panel.firstElementChild) observer.observe(panel.firstElementChild);
}
report();
for (;;) {
  const m = await recv();
  if (!grid || !grid.isConnected) break;
  if (!m || !Array.isArray(m.reveal) || !panel) continue;
  const start = origin() + m.reveal[0] - viewTop() + panel.scrollTop;
  const size = m.reveal[1] - m.reveal[0];
  const from = panel.scrollTop, height = panel.clientHeight;
  if (start < from || size > height) panel.scrollTop = start;
  else if (start + size > from + height) panel.scrollTop = start + size - height;
}
if (grid) stop();
)JS";

std::optional<WindowView> view_of(const Json& m) {
  if (!m.is_array() || m.size() != 4) return std::nullopt;
  for (const Json& n : m)
    if (!n.is_number() || !std::isfinite(n.get<double>())) return std::nullopt;
  WindowView v;
  v.top = m[0].get<double>();
  v.bottom = m[1].get<double>();
  const double columns = m[2].get<double>();
  v.columns = columns >= 1 && columns < 10'000 ? static_cast<std::size_t>(columns) : 1;
  v.row_height = std::max(0.0, m[3].get<double>());
  if (v.bottom < v.top) return std::nullopt;
  return v;
}

// What the component shares with its task.
struct WindowCells {
  EvalHandle channel;
  WindowRows shown;
  std::size_t rows = 0;
  std::optional<std::size_t> last_reveal;
  std::optional<std::size_t> pending_reveal;  // an item to bring into view
};

// Sends the pending reveal once the page has measured the rows.
void send_reveal(WindowCells& cells, const std::optional<WindowView>& view) {
  if (!cells.pending_reveal || !view || view->row_height <= 0 || !cells.channel.open()) return;
  const std::size_t row = *cells.pending_reveal / view->columns;
  cells.pending_reveal.reset();
  const double top = static_cast<double>(row) * view->row_height;
  cells.channel.send(Json{{"reveal", Json::array({top, top + view->row_height})}});
}

Task<void> follow(EvalHandle ch, Signal<std::optional<WindowView>> view,
                  std::shared_ptr<WindowCells> cells) {
  while (auto m = co_await ch.recv()) {
    const std::optional<WindowView> v = view_of(*m);
    if (!v) continue;
    const std::optional<WindowView>& now = view.peek();
    const bool same_shape = now && now->columns == v->columns &&
                            std::abs(now->row_height - v->row_height) < 0.5;
    if (!same_shape || !window_covers(cells->shown, *v, cells->rows)) view.set(*v);
    send_reveal(*cells, view.peek());
  }
}

// The caller's element with the window's padding and nothing else of ours.
El shell_of(const El& container, double before, double after) {
  const ElData* d = container.data();
  El out = el(d && !d->tag.empty() ? d->tag : "div");
  std::string style;
  if (d) {
    for (const auto& [name, value] : d->attrs)
      if (name == "style") style = value;
      else out.attr(name, value);
    for (const Listener& l : d->listeners) out.on(l.event, l.handler, l.flags);
  }
  if (before > 0) style += fmt::format("padding-top: {:.0f}px;", before);
  if (after > 0) style += fmt::format("padding-bottom: {:.0f}px;", after);
  if (!style.empty()) out.style(style);
  return out;
}

El WindowList(Cx& cx, const WindowProps& p) {
  Signal<std::optional<WindowView>> view = cx.signal<std::optional<WindowView>>();
  std::shared_ptr<WindowCells> cells = cx.cell<WindowCells>();
  Ref box = cx.ref();
  Handle self = cx.handle();
  cx.effect([self, box, view, cells] {
    if (cells->channel.open() || !box) return;
    cells->channel = self.eval(fmt::format("let grid = __tv.node({});\n{}", box.id(), kWatch));
    self.spawn(follow(cells->channel, view, cells));
  });

  const std::optional<WindowView>& v = view.read();
  const bool measured = v && v->row_height > 0;
  const std::size_t columns = measured ? v->columns : 1;
  const std::size_t rows = (p.count + columns - 1) / columns;
  const WindowRows shown = measured ? window_rows(*v, rows) : WindowRows{0, std::min(rows, p.initial)};
  cells->shown = shown;
  cells->rows = rows;

  if (p.reveal != cells->last_reveal) {
    cells->last_reveal = p.reveal;
    cells->pending_reveal = p.reveal && *p.reveal < p.count ? p.reveal : std::nullopt;
    send_reveal(*cells, v);
  }

  std::vector<El> items;
  const std::size_t end = std::min(p.count, shown.end * columns);
  items.reserve(end - std::min(end, shown.first * columns));
  for (std::size_t i = shown.first * columns; i < end; ++i) items.push_back(p.item(i));
  const double row_height = measured ? v->row_height : 0;
  return shell_of(p.container, static_cast<double>(shown.first) * row_height,
                  static_cast<double>(rows - shown.end) * row_height)
      .ref(box)
      .children_list(std::move(items));
}

// Rows in view, [first, end), for `view` over a list of `rows`.
WindowRows rows_in_view(const WindowView& view, std::size_t rows) {
  const double h = view.row_height;
  const auto at = [&](double px, bool up) {
    const double r = std::max(0.0, px) / h;
    const double whole = up ? std::ceil(r) : std::floor(r);
    return static_cast<std::size_t>(std::min(whole, static_cast<double>(rows)));
  };
  return {at(view.top, false), at(view.bottom, true)};
}

std::size_t screen_rows(const WindowView& view) {
  return std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil((view.bottom - view.top) / view.row_height)));
}

}  // namespace

WindowRows window_rows(const WindowView& view, std::size_t rows) {
  if (view.row_height <= 0) return {0, rows};
  const WindowRows in = rows_in_view(view, rows);
  const std::size_t screen = screen_rows(view);
  WindowRows out{in.first > screen ? in.first - screen : 0, std::min(rows, in.end + screen)};
  out.first = std::min(out.first, out.end);
  return out;
}

bool window_covers(const WindowRows& shown, const WindowView& view, std::size_t rows) {
  if (view.row_height <= 0) return false;
  const WindowRows in = rows_in_view(view, rows);
  const std::size_t half = (screen_rows(view) + 1) / 2;
  const std::size_t need_first = in.first > half ? in.first - half : 0;
  const std::size_t need_end = std::min(rows, in.end + half);
  return shown.first <= need_first && shown.end >= need_end;
}

El window_list(WindowProps props, const char* name) {
  return component(WindowList, std::move(props), name);
}

El window_list(El container, std::size_t count, std::function<El(std::size_t)> item) {
  return window_list(WindowProps{std::move(container), count, std::move(item), std::nullopt});
}

}  // namespace tv::rx

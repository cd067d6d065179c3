// The Clips and Images panes over a large workspace in the real page: 1,000
// clips over 50 finished videos (half the clips with an export) and 2,000
// images with sidecars, or ten times as many with TV_BENCH_ITEMS=10000 (the
// clips; twice as many images). For each operation (a search keystroke, a
// star toggle, a sort change, Shuffle, a zoom step, a scroll by one screen,
// select all), from the write of the root
// cell to the page's finished layout, median of 9, against its floor measured
// alternately in the same run:
//   - records: reading and parsing once every record the pane's render needs
//     (each video's info.json, each clip.json and exports.json; the images
//     listing with its sidecars and picture headers);
//   - page: the same change to the same page done by a hand-written script,
//     on a copy of the pane made before the clock starts, with the data it
//     needs (the new order, the card, the texts) made beforehand too. The
//     panes render only the cards in view and a margin, so the copy holds
//     those: the floor is a hand-written windowed page (its scroll moves the
//     window by one screen of cards, cloned, as such a page would; its
//     select all shows the selection bar above the cards, as the pane does).
// The ratio to the page alone is the one that matters once a re-render reads
// nothing from disk (the clips and images are kept in memory between renders).
// Also the program main thread's CPU time over each change (its renders, diff
// and messages; waiting for the page of a loaded machine does not count) and,
// of it, the render the change itself caused,
// each patch's size and the peak resident memory of the program and of the
// page's process. The workspace is written and the records of the floor are
// read by a helper process of the benchmark's own (the same executable,
// started with --records): a user's program reads neither, so neither is in
// the program's peak.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../common/fixture_files.h"
#include "../common/library_images.h"
#include "../common/page_floor.h"
#include "app/collections.h"
#include "app/session.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/process.h"
#include "clips/clip_record.h"
#include "clips/exports.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "reactive/async/glib_loop.h"
#include "reactive/js.h"
#include "ui/library/clip_card.h"
#include "ui/library/clip_list.h"
#include "ui/library/image_card_grid.h"

namespace {

namespace fs = std::filesystem;
using namespace tv;
using bench::median;
using bench::now_ms;

constexpr int kVideos = 50;

// TV_BENCH_RUNS: the samples a side (9 unless given), for the slow old figures.
int runs_asked() {
  const char* v = std::getenv("TV_BENCH_RUNS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 9;
}
const int kRuns = runs_asked();

// TV_BENCH_ITEMS: the clips (1,000 unless given); twice as many images.
int items_asked() {
  const char* v = std::getenv("TV_BENCH_ITEMS");
  const int n = v ? std::atoi(v) : 0;
  return n >= kVideos ? n : 1000;
}
const int kClipsPerVideo = items_asked() / kVideos;

// TV_BENCH_PANE=clips or images: that pane alone (both unless given).
bool pane_asked(const char* name) {
  const char* v = std::getenv("TV_BENCH_PANE");
  return !v || !*v || std::string_view(v) == name;
}
// TV_BENCH_PATCH_DUMP=1: each timed change's patches printed as the page got them.
bool dump_patches() {
  static const bool on = std::getenv("TV_BENCH_PATCH_DUMP") != nullptr;
  return on;
}
const int kImages = 2 * kVideos * kClipsPerVideo;

// Searches by these: "m" keeps about half, "mo" about a third.
constexpr const char* kWords[] = {"morning", "mountain", "motor",  "market", "music",
                                  "river",   "garden",   "window", "city",   "story"};

std::string video_path_of(const fs::path& lib, const std::string& id) {
  return (lib / id / (id + ".mp4")).string();
}

// The records are written as the program writes them, without its flush
// (bench::put_file): ten thousand clips are laid out in seconds.
void make_workspace() {
  (void)save_session(Session{"dev", "ref", "bench@example.org", std::nullopt, std::nullopt});
  const fs::path lib = original_videos_dir().value();
  const fs::path clips = clips_dir().value();
  for (int v = 0; v < kVideos; ++v) {
    const std::string id = base::uuid_v4();
    const fs::path video = video_path_of(lib, id);
    bench::put_file(video, "v");
    VideoInfo info;
    info.uuid = id;
    info.original_filename = fmt::format("video {}.mp4", v);
    info.title = fmt::format("Video {:02}", v);
    info.ext = "mp4";
    for (auto s : {ImportStage::Scenes, ImportStage::Faces, ImportStage::Transcribing,
                   ImportStage::Clips, ImportStage::ClipTitles})
      stage_status(info.import_status, s) = StepStatus::done();
    bench::put_file(*video_info_path(video), base::json::to_pretty(info));
    for (int k = 0; k < kClipsPerVideo; ++k) {
      const int n = v * kClipsPerVideo + k;
      Clip c;
      c.uuid = base::uuid_v4();
      c.video_uuid = id;
      c.start_ms = k * 10'000;
      c.end_ms = c.start_ms + 15'000 + (n * 7919 % 60) * 1000;  // lengths unrelated to dates
      c.text = fmt::format("what was said in clip {} of video {}", k, v);
      c.title = fmt::format("The {} {} {}", kWords[n % 10], kWords[(n / 10) % 10], n);
      c.created_at_unix = 1'700'000'000 + static_cast<std::uint64_t>(n * 37 % 1000);
      const fs::path folder = clips / id / c.uuid;
      bench::put_file(folder / "clip.json", serialize_clip(c));
      if (n % 2 == 0) {
        ExportsFile exports;
        exports.exports.push_back(ExportRecord{ExportFormat::Horizontal,
                                               fmt::format("clips/{}/{}/export.mp4", id, c.uuid),
                                               "2026-01-01T00:00:00Z", std::nullopt});
        bench::put_file(folder / "exports.json", serialize_exports_file(exports));
      }
    }
  }
  bench::write_library_images(kImages, [](int i) { return fmt::format("{}-{:04}.png", kWords[i % 10], i); });
}

// Every record the Clips pane's render reads, read and parsed once.
void read_clip_records() {
  const fs::path lib = original_videos_dir().value();
  const fs::path clips = clips_dir().value();
  for (const auto& v : fs::directory_iterator(lib)) {
    const std::string id = v.path().filename().string();
    (void)read_video_info(video_path_of(lib, id));
    for (const auto& c : fs::directory_iterator(clips / id)) {
      if (auto bytes = base::read_file(c.path() / "clip.json")) (void)parse_clip(*bytes);
      (void)read_exports_file(id, c.path().filename().string());
    }
  }
}

// The same for the Images pane: the listing reads each sidecar and header.
void read_image_records() { (void)list_images_in(images_dir().value()); }

// The helper's side: one request a line ("workspace", "clips" or "images"),
// each answered with a line, the milliseconds the reads took.
int serve_records() {
  base::set_diag_sink([](std::string_view) {});
  std::string request;
  for (int ch; (ch = std::getchar()) != EOF;) {
    if (ch != '\n') {
      request += static_cast<char>(ch);
      continue;
    }
    const double t0 = now_ms();
    if (request == "workspace") make_workspace();
    else if (request == "clips") read_clip_records();
    else if (request == "images") read_image_records();
    std::printf("%.3f\n", now_ms() - t0);
    std::fflush(stdout);
    request.clear();
  }
  return 0;
}

// The program's side of the helper.
class RecordsHelper {
 public:
  RecordsHelper() {
    base::Subprocess::Options o;
    o.argv = {"/proc/self/exe", "--records"};
    auto started = base::Subprocess::start(std::move(o));
    if (!started) {
      std::fprintf(stderr, "records helper: %s\n", started.error().chain().c_str());
      std::exit(1);
    }
    proc_.emplace(std::move(*started));
  }
  // The milliseconds the helper took for `request`.
  double ask(const std::string& request) {
    if (!proc_->write(request + "\n")) std::exit(1);
    const auto line = proc_->read_line();
    if (!line) {
      std::fprintf(stderr, "records helper ended\n");
      std::exit(1);
    }
    return std::atof(line->c_str());
  }
  // Ends it, so that the children left are the page's.
  void stop() {
    proc_->close_stdin();
    (void)proc_->wait();
  }

 private:
  std::optional<base::Subprocess> proc_;
};

// The hand-written side. `prepare` copies the shown pane and indexes the
// copy's cards by their picture; the timed calls then change the copy as a
// page written by hand would.
const char* kHandWritten = R"JS(
window.handPanes = (function () {
  let copy = null, grid = null, cards = null, template = null, looks = null;
  // A card that was not in the window: a windowed page makes it from a
  // template as it comes into view, with its picture and the card's own
  // style (an image's aspect) and alternative text where they are not the
  // template's, as the pane's clones carry them.
  const made = (key) => {
    const card = template.cloneNode(true);
    const img = card.querySelector('img');
    if (img) img.setAttribute('src', key);
    const look = looks.get(key);
    if (look) {
      if (look[0] !== (card.getAttribute('style') || '')) card.setAttribute('style', look[0]);
      if (img && look[1] !== (img.getAttribute('alt') || '')) img.setAttribute('alt', look[1]);
    }
    return card;
  };
  const lookOf = (card) => {
    const img = card.querySelector('img');
    return [card.getAttribute('style') || '', (img && img.getAttribute('alt')) || ''];
  };
  const placed = (keys) => grid.replaceChildren(...keys.map((k) => cards.get(k) || made(k)));
  const keyOf = (card) => { const img = card.querySelector('img'); return img ? img.getAttribute('src') : ''; };
  const shown = () => document.querySelector('.scenes-pane');
  const labels = (pane) => Array.from(pane.querySelectorAll('.dd-trigger-label, .chrome-footer'));
  return {
    keys() { return Array.from(shown().querySelector('.scene-grid').children, keyOf); },
    texts() { return labels(shown()).map((e) => e.textContent); },
    // Each shown card's key, style and alternative text, one after another.
    looks() {
      return Array.from(shown().querySelector('.scene-grid').children, (c) => [keyOf(c), ...lookOf(c)]).flat();
    },
    // `shownLooks`: looks() of the page after the change, for the cards made.
    prepare(shownLooks) {
      looks = new Map();
      for (let i = 0; i + 2 < shownLooks.length; i += 3)
        looks.set(shownLooks[i], [shownLooks[i + 1], shownLooks[i + 2]]);
      copy = handCopy.make(shown());
      grid = copy.querySelector('.scene-grid');
      cards = new Map();
      for (const card of grid.children) cards.set(keyOf(card), card);
      template = grid.firstElementChild.cloneNode(true);
    },
    finish() {
      handCopy.drop();
      copy = grid = cards = template = looks = null;
    },
    setTexts(changes) {
      const all = labels(copy);
      for (const [i, text] of changes) all[i].textContent = text;
    },
    // The cards of the window after a search or a new order: those already
    // there moved, the others made.
    keep(keys) { placed(keys); },
    order(keys) { placed(keys); },
    star(key, selector, onClass, offClass) {
      const b = cards.get(key).querySelector(selector);
      const on = b.className !== onClass;
      b.className = on ? onClass : offClass;
      b.title = on ? 'Unfavorite' : 'Favorite';
      b.textContent = on ? '\u2605' : '\u2606';
    },
    // One screen down: the first screen of cards leaves, as many come at the
    // end (clones of the last ones), and the top padding grows by as much.
    scroll() {
      const panel = __tv.panelOf(grid) || document.scrollingElement;
      const cs = getComputedStyle(grid);
      const columns = cs.gridTemplateColumns.split(' ').filter(Boolean).length;
      const row = grid.firstElementChild.offsetHeight + (parseFloat(cs.rowGap) || 0);
      const rows = Math.ceil(panel.clientHeight / row);
      panel.scrollTop += rows * row;
      const all = Array.from(grid.children);
      const moved = Math.min(all.length, rows * columns);
      for (let i = 0; i < moved; ++i) all[i].remove();
      const tail = all.slice(all.length - moved).map((c) => c.cloneNode(true));
      grid.append(...tail);
      grid.style.paddingTop = ((parseFloat(grid.style.paddingTop) || 0) + rows * row) + 'px';
    },
    // The selection bar shows over the cards as ours does (it moves the
    // grid down): made from the markup it has after the change.
    selectAll(selector, bar) {
      if (bar && !copy.querySelector('.bulk-bar')) {
        const t = document.createElement('template');
        t.innerHTML = bar;
        const toolbar = copy.querySelector('.library-toolbar');
        copy.insertBefore(t.content.firstChild, toolbar ? toolbar.nextSibling : copy.firstChild);
      }
      // The Clips pane wraps each card in an item of its own: the class goes
      // on the card, where the selected card's style is.
      for (const item of grid.children) {
        const card = item.classList.contains('scene-card') ? item : item.querySelector('.scene-card') || item;
        card.classList.add('selected');
        const box = card.querySelector(selector);
        if (box) box.checked = true;
      }
    },
    zoom(px) {
      grid.style.setProperty('--grid-card-min-w', px + 'px');
      copy.querySelector('input[type=range]').value = String(px);
    },
  };
})();
0
)JS";

// One operation: `before` puts the cells in the state the change starts
// from, `change` is the timed write; `page_change` gives the hand-written
// call for the same change, from the page's cards and labels before and after.
struct Op {
  const char* name;
  std::function<void()> before;
  std::function<void()> change;
  std::function<std::string(const std::vector<std::string>& keys_before,
                            const std::vector<std::string>& keys_after)>
      page_change;
  // The change reaches the program through the page (a scroll the window
  // reports): the clock runs until the render it brings has landed.
  bool through_page = false;
};

std::vector<std::string> json_strings(std::string_view json) {
  // The page's arrays of strings; keys and labels hold no quote or backslash
  // (the page's own escapes are not undone).
  std::vector<std::string> out;
  for (std::size_t at = json.find('"'); at != std::string_view::npos;) {
    const std::size_t end = json.find('"', at + 1);
    if (end == std::string_view::npos) break;
    out.emplace_back(json.substr(at + 1, end - at - 1));
    at = json.find('"', end + 1);
  }
  return out;
}

std::string js_array(const std::vector<std::string>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + rx::js::lit(v[i]);
  return out + "]";
}

// Covers that a change brought back answer within this.
constexpr double kQuietMs = 150;
// The longest wait for the page's report of a scroll and its render.
constexpr double kReportLimitMs = 2000;

class Runner {
 public:
  explicit Runner(bench::PageDriver& driver) : driver_(driver), host_(driver.host()), page_(driver.page()) {}

  void settle() { driver_.settle(); }

  double framework(const Op& op) {
    op.before();
    driver_.quiet(kQuietMs);
    if (dump_patches()) page_.eval("__benchPatches.length = 0");
    const std::size_t sent = host_.runtime().patches_sent();
    const double cpu0 = bench::thread_cpu_ms();
    const double t0 = now_ms();
    op.change();
    host_.runtime().flush();
    last_render_cpu_ms = bench::thread_cpu_ms() - cpu0;
    page_.layout();
    double t = now_ms() - t0;
    // The window's own report of where it stands, when the change moved it.
    // The clock runs on only when the report brought a patch: otherwise the
    // layout above is what the user sees, and the wait for the page here
    // only confirms that nothing else is coming (the hand-written side has
    // nothing to confirm).
    const std::size_t sent1 = host_.runtime().patches_sent();
    driver_.settle();
    if (host_.runtime().patches_sent() != sent1) t = now_ms() - t0;
    for (const double end = now_ms() + kReportLimitMs;
         op.through_page && host_.runtime().patches_sent() == sent && now_ms() < end;) {
      page_.run_for(0.5);
      driver_.settle();
    }
    if (op.through_page) t = now_ms() - t0;
    last_cpu_ms = bench::thread_cpu_ms() - cpu0;
    last_patches = host_.runtime().patches_sent() - sent;
    const bool patched = host_.runtime().patches_sent() != sent;
    last_ops = patched ? host_.runtime().last_patch_ops() : 0;
    last_bytes = patched ? host_.runtime().last_patch_bytes() : 0;
    if (dump_patches())
      fmt::print("patches of {}: {}\n", op.name, page_.eval("JSON.stringify(__benchPatches.splice(0))"));
    return t;
  }

  // The hand-written call for `op`, from the page before and after it.
  std::string hand_call(const Op& op) {
    op.before();
    settle();
    const auto keys_before = json_strings(page_.eval("handPanes.keys()"));
    const auto texts_before = json_strings(page_.eval("handPanes.texts()"));
    op.change();
    settle();
    settle();
    const auto keys_after = json_strings(page_.eval("handPanes.keys()"));
    const auto texts_after = json_strings(page_.eval("handPanes.texts()"));
    looks_after_ = js_array(json_strings(page_.eval("handPanes.looks()")));
    std::string texts = "[";
    for (std::size_t i = 0; i < texts_before.size() && i < texts_after.size(); ++i)
      if (texts_before[i] != texts_after[i])
        texts += fmt::format("{}[{},{}]", texts.size() > 1 ? "," : "", i, rx::js::lit(texts_after[i]));
    texts += "]";
    return op.page_change(keys_before, keys_after) + ";handPanes.setTexts(" + texts + ")";
  }

  double hand(const Op& op, const std::string& call) {
    op.before();
    settle();
    page_.eval("handPanes.prepare(" + looks_after_ + ")");
    driver_.quiet(kQuietMs);
    const double t0 = now_ms();
    host_.run_script(call + ";");
    page_.layout();
    const double t = now_ms() - t0;
    page_.eval("handPanes.finish()");
    page_.layout();
    return t;
  }

  // The patches the change sent (the page's report of where the window
  // stands may bring one more), and the last one's size.
  std::size_t last_patches = 0;
  std::size_t last_ops = 0;
  std::size_t last_bytes = 0;
  // The program's main thread's own time over the last change: its renders,
  // diff and messages, which a loaded machine's waits for the page leave out.
  double last_cpu_ms = 0;
  // Of it, the render that the change itself caused: the pane's render, the
  // diff and the patch handed to the page.
  double last_render_cpu_ms = 0;

 private:
  bench::PageDriver& driver_;
  desktop::WebViewHost& host_;
  bench::Page& page_;
  // The shown cards' looks after the last hand_call's change (handPanes.looks()).
  std::string looks_after_ = "[]";
};

std::string clip_uuid_of(const std::string& cover_url) {
  return cover_url.substr(cover_url.rfind('/') + 1);
}

std::string image_stem_of(const std::string& url) {
  const std::string name = url.substr(url.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

void run_pane(const std::string& title, Runner& runner, const std::vector<Op>& ops,
              const std::function<double()>& read_records) {
  fmt::print("\n{}: median of {}, ms\n", title, kRuns);
  fmt::print("| operation | framework | program CPU | of it: render | of floor: records | page (hand-written) | floor | ratio | to page alone | patches (median) | last patch ops | last patch KiB |\n");
  fmt::print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Op& op : ops) {
    if (!bench::chosen(op.name)) continue;
    const std::string call = runner.hand_call(op);
    std::vector<double> fw, cpu, render_cpu, hand, records, patches;
    std::size_t ops_sent = 0, bytes_sent = 0;
    bench::alternate(
        kRuns,
        [&](int) {
          fw.push_back(runner.framework(op));
          cpu.push_back(runner.last_cpu_ms);
          render_cpu.push_back(runner.last_render_cpu_ms);
          patches.push_back(static_cast<double>(runner.last_patches));
          ops_sent = runner.last_ops, bytes_sent = runner.last_bytes;
        },
        [&](int) {
          hand.push_back(runner.hand(op, call));
          records.push_back(read_records());
        });
    const double f = median(fw), r = median(records), h = median(hand);
    fmt::print("| {} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {} | {} | {:.1f} |\n",
               op.name, f, median(cpu), median(render_cpu), r, h, r + h, f / (r + h), f / h, median(patches),
               ops_sent, bytes_sent / 1024.0);
    std::fflush(stdout);  // each row as it is measured: a run takes minutes
  }
}

// A field of a /proc status-like file, in KiB (0 when absent).
long proc_kib(const fs::path& file, std::string_view field) {
  const auto text = base::read_file(file);
  if (!text) return 0;
  const std::size_t at = text->find(std::string(field) + ":");
  return at == std::string::npos ? 0 : std::atol(text->c_str() + at + field.size() + 1);
}

// This process's child with the largest peak resident size (the page's web
// process), from /proc; nothing when there is none.
std::optional<fs::path> page_process() {
  long peak = 0;
  std::optional<fs::path> out;
  const std::string me = std::to_string(getpid());
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("/proc", ec)) {
    const auto stat = base::read_file(d.path() / "stat");
    if (!stat) continue;
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) continue;
    // ") S ppid ..."
    const std::size_t ppid_at = stat->find(' ', close + 2);
    if (ppid_at == std::string::npos || stat->compare(ppid_at + 1, me.size() + 1, me + " ") != 0)
      continue;
    if (const long hwm = proc_kib(d.path() / "status", "VmHWM"); hwm > peak) {
      peak = hwm;
      out = d.path();
    }
  }
  return out;
}

// Peak resident size (VmHWM) and, as the run ends, the proportional set size
// (shared pages split among their users), of a process under /proc.
void print_memory(const char* who, const fs::path& proc) {
  fmt::print("{}: peak resident {:.1f} MiB (VmHWM), at the end resident {:.1f} MiB, proportional {:.1f} MiB (Pss)\n", who,
             proc_kib(proc / "status", "VmHWM") / 1024.0, proc_kib(proc / "status", "VmRSS") / 1024.0,
             proc_kib(proc / "smaps_rollup", "Pss") / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--records") return serve_records();
  const std::optional<std::string> home = bench::start(argc, argv, "library-panes");
  if (!home) return 1;
  base::set_diag_sink([](std::string_view) {});  // no cover exists, and each says so
  RecordsHelper records;
  (void)records.ask("workspace");

  rx::GlibLoop loop;
  desktop::WebViewHost host(desktop::WebViewHost::Options{});
  bench::mount_root(host, 1440, 900);
  bench::Page page(host);
  page.layout();
  page.eval(bench::kHandCopyScript);
  page.eval(kHandWritten);
  if (dump_patches())
    page.eval("(() => { window.__benchPatches = []; const apply = __tv.apply;"
              " __tv.apply = (b) => { __benchPatches.push(b); return apply(b); }; return 0; })()");
  RootCells& c = *bench::root_cells;
  bench::PageDriver driver(host, page);
  Runner runner(driver);

  auto clip_favorite = [&c](const std::string& uuid, bool on) {
    Favorites f = c.favorites.peek();
    if (on) f.clips.insert(uuid);
    else f.clips.erase(uuid);
    c.favorites.set(f);
  };
  auto image_favorite = [&c](const std::string& stem, bool on) {
    Favorites f = c.favorites.peek();
    if (on) f.images.insert(stem);
    else f.images.erase(stem);
    c.favorites.set(f);
  };
  auto keep = [](const std::vector<std::string>&, const std::vector<std::string>& after) {
    return "handPanes.keep(" + js_array(after) + ")";
  };
  auto order = [](const std::vector<std::string>&, const std::vector<std::string>& after) {
    return "handPanes.order(" + js_array(after) + ")";
  };
  auto zoom = [](const std::vector<std::string>&, const std::vector<std::string>&) {
    return std::string("handPanes.zoom(230)");
  };

  // The pane's scrolling panel, at its top before the scroll, one screen down
  // as the change.
  const std::string grid = "document.querySelector('.scenes-pane .scene-grid')";
  // The panel that scrolls the pane: the document where nothing inside does.
  const std::string panel = "(__tv.panelOf(" + grid + ") || document.scrollingElement)";
  // To the top by way of a few screens down: the hand-written side's runs
  // hide the pane, which may leave its panel at the top without a scroll the
  // window hears of, and the window would stay where it was.
  auto to_top = [&] {
    runner.settle();
    page.eval("(() => { const p = " + panel + "; p.scrollTop = 3 * p.clientHeight; return 0; })()");
    driver.quiet(kQuietMs);
    page.eval(panel + ".scrollTop = 0");
  };
  // In a function: a second `const` of the same name at the page's top level
  // is an error, and the scroll would silently not happen.
  auto one_screen = [&] {
    page.eval("(() => { const p = " + panel + "; p.scrollTop += p.clientHeight; return 0; })()");
  };
  // The timed scroll is the second screen down: the window rendered after
  // the first covers a screen below it, so the first needs no render; the
  // second moves the window (the clock runs until its render has landed).
  auto second_screen = [&](const std::function<void()>& start) {
    return [&, start] {
      start();
      to_top();
      runner.settle();
      one_screen();
      driver.quiet(kQuietMs);
    };
  };
  auto scroll = [](const std::vector<std::string>&, const std::vector<std::string>&) {
    return std::string("handPanes.scroll()");
  };
  // From none selected to every shown one as a user does it: the first card
  // anchors (its checkbox, then the bar's Cancel, which keeps the anchor) and
  // the timed step is the last card's Shift-click, through the handler its
  // checkbox calls. `anchor_first` and `shift_last` read the pane's shown list.
  auto select_all_op = [&page, &driver](std::function<void()> start, std::function<void()> anchor_first,
                                        std::function<void()> shift_last) {
    return Op{"select all",
              [start, anchor_first, &driver] {
                start();
                driver.settle();  // the shown list the anchor is taken from
                anchor_first();
              },
              shift_last,
              [&page](const std::vector<std::string>&, const std::vector<std::string>&) {
                const std::string bar = page.eval(
                    "(() => { const b = document.querySelector('.scenes-pane:not(.hand-copy) .bulk-bar');"
                    " return b ? b.outerHTML : ''; })()");
                return "handPanes.selectAll('input[type=checkbox]', " + bar + ")";
              }};
  };

  // Every operation starts from the newest-first, unfiltered list.
  auto clips_start = [&c] {
    c.current_view.set(view::kClips);
    c.clip_list_query.set("");
    c.clip_sort.set(ClipSort::DateDesc);
    c.clip_shuffle_seed.set(0);
    c.clip_list_zoom.set(220);
  };
  c.current_view.set(view::kClips);
  runner.settle();
  const std::string first_clip = clip_uuid_of(json_strings(page.eval("handPanes.keys()")).at(0));
  const std::vector<Op> clip_ops = {
      {"search keystroke (\"m\" to \"mo\")",
       [&] {
         clips_start();
         c.clip_list_query.set("m");
       },
       [&c] { c.clip_list_query.set("mo"); }, keep},
      {"star toggle",
       [&] {
         clips_start();
         clip_favorite(first_clip, false);
       },
       [&] { clip_favorite(first_clip, true); },
       [](const std::vector<std::string>& before, const std::vector<std::string>&) {
         return "handPanes.star('" + before.at(0) + "', '.card-fav', 'card-fav active', 'card-fav')";
       }},
      {"sort change (newest to longest)", clips_start, [&c] { c.clip_sort.set(ClipSort::DurationDesc); },
       order},
      {"Shuffle", clips_start, [&c] { c.clip_shuffle_seed.set(0x5eed); }, order},
      {"zoom step (220 to 230)", clips_start, [&c] { c.clip_list_zoom.set(230); }, zoom},
      {"scroll by one screen", second_screen(clips_start), one_screen, scroll, true},
      select_all_op(
          clips_start,
          [&c] {
            c.clip_selection.set({});
            c.clip_selection_anchor.set(visible_clip_ids_holder(c)->shown->front().clip->uuid);
          },
          [&c] {
            const auto visible = visible_clip_ids_holder(c);
            select_clip_range(visible->keys(), visible->shown->back().clip->uuid, c.clip_selection_anchor,
                              c.clip_selection);
          }),
  };
  if (pane_asked("clips"))
    run_pane(fmt::format("Clips pane, {} clips over {} videos", kVideos * kClipsPerVideo, kVideos),
             runner, clip_ops, [&records] { return records.ask("clips"); });

  auto images_start = [&c] {
    c.current_view.set(view::kImages);
    c.images_query.set("");
    c.images_sort.set(ImageSort::DateDesc);
    c.images_zoom.set(220);
  };
  images_start();
  runner.settle();
  const std::string first_image = image_stem_of(json_strings(page.eval("handPanes.keys()")).at(0));
  const std::vector<Op> image_ops = {
      {"search keystroke (\"m\" to \"mo\")",
       [&] {
         images_start();
         c.images_query.set("m");
       },
       [&c] { c.images_query.set("mo"); }, keep},
      {"star toggle",
       [&] {
         images_start();
         image_favorite(first_image, false);
       },
       [&] { image_favorite(first_image, true); },
       [](const std::vector<std::string>& before, const std::vector<std::string>&) {
         return "handPanes.star('" + before.at(0) + "', '.card-star', 'card-star fav', 'card-star')";
       }},
      {"sort change (newest to name)", images_start, [&c] { c.images_sort.set(ImageSort::NameAsc); },
       order},
      {"zoom step (220 to 230)", images_start, [&c] { c.images_zoom.set(230); }, zoom},
      {"scroll by one screen", second_screen(images_start), one_screen, scroll, true},
      select_all_op(
          images_start,
          [&c] {
            c.image_selection.set({});
            c.image_selection_anchor.set(visible_image_paths_holder(c)->path(0));
          },
          [&c] {
            const auto visible = visible_image_paths_holder(c);
            image_checkbox_click(c, visible->path(visible->size() - 1), true, *visible);
          }),
  };
  if (pane_asked("images"))
    run_pane(fmt::format("Images pane, {} images", kImages), runner, image_ops,
             [&records] { return records.ask("images"); });

  // TV_BENCH_STAR_LOOP=n: n more clip star toggles alone, for a profiler.
  if (const char* loops = std::getenv("TV_BENCH_STAR_LOOP"))
    for (int i = 0; i < std::atoi(loops); ++i) runner.framework(clip_ops[1]);
  // TV_BENCH_IMAGE_LOOP=n: n more runs of the chosen image operations, the
  // program's side alone, for a profiler.
  if (const char* loops = std::getenv("TV_BENCH_IMAGE_LOOP")) {
    fmt::print("\nimage loop starts\n");
    std::fflush(stdout);
    for (int i = 0; i < std::atoi(loops); ++i)
      for (const Op& op : image_ops)
        if (bench::chosen(op.name)) runner.framework(op);
  }

  records.stop();
  fmt::print("\n");
  print_memory("program", "/proc/self");
  if (const auto page_proc = page_process()) print_memory("page", *page_proc);

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(*home, ec);
  return 0;
}

// scrub_bench: the clip editor's preview answering a drag on its progress
// bar, in the program's own window (the page, the player's video layer and the
// overlay view above it) with a 60 s 1080p30 clip (a key frame each second,
// as cameras and phones write them) open and paused. Pointer
// moves on `.editor-progress` at 10 Hz (above the bar's 50 ms throttle); for
// each, the time from the page event to
//   - the player's first paint of the frame at the seek's target, and
//   - the overlay's setCurrentMs for that target,
// against a floor in the same run: a hand-written script doing the page's
// part (the bar's fraction to a source time) and the player's own seek
// called directly, for targets drawn alike, each after the last one's answer
// (the seek alone, never queued) and no faster than 10 Hz. Blocks of ten
// alternate, the floor first in every other round. Also the most seeks ever
// waiting behind a running one, for each side; and, on the Subtitles step,
// what each 33 ms of playing costs the window's thread (component renders,
// patches, CPU time) with skip silences on, against spans with it off, the
// two alternated, on the clip opened again with silences between its lines.
//
//   taskset -c 2-7 xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/editor/tessarvolde-bench-scrub
// Runs in a private HOME under /tmp, removed at the end. The load average
// is printed before and after: the ratios swing with it.

#include <sched.h>
#include <time.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/render_counts.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "base/log.h"
#include "base/process.h"
#include "clips/clip_record.h"
#include "clips/subtitles_file.h"
#include "desktop/app.h"
#include "desktop/gtk/gtk_window.h"
#include "desktop/window.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "native_player/audio/audio_output.h"
#include "native_player/audio/pump.h"
#include "native_player/gtk/video_view.h"
#include "native_player/gtk/gtk_player_host.h"
#include "native_player/player/build.h"
#include "native_player/reconcile/overlay_messages.h"
#include "native_player/reconcile/reconciler.h"
#include "reactive/reactive.h"
#include "ui/root/app.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/shell/root_startup.h"

namespace {

namespace fs = std::filesystem;
using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 60;
constexpr int kBlock = 10;   // moves per block
constexpr int kRounds = 4;   // blocks per side
constexpr int kEveryMs = 100;
constexpr std::int64_t kFrameMs = 34;  // a frame at 30 fps, rounded up

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---------------------------------------------------------------------------
// What the player and the overlay report, with the time each arrived.

struct Stamp {
  Clock::time_point at;
  std::int64_t ms;
};

struct Readings {
  std::mutex mu;
  std::vector<Stamp> forwarded;  // seeks the reconciler handed to the player
  std::vector<Stamp> started;    // seeks the player's decoder took up
  std::vector<Stamp> paints;     // paused paints and their picture time
  std::vector<Stamp> overlay;    // setCurrentMs calls sent to the overlay view
};
Readings g_readings;

void on_diag(std::string_view line) {
  static const std::regex forward(R"(reconciler forwarding seek ms=(-?\d+))");
  static const std::regex paint(R"(present\(paused\): frame pts=(-?\d+))");
  static const std::regex start(R"(-loop consuming seek ms=(-?\d+))");
  const auto now = Clock::now();
  std::cmatch m;
  std::lock_guard lk(g_readings.mu);
  if (std::regex_search(line.begin(), line.end(), m, forward))
    g_readings.forwarded.push_back({now, std::stoll(m[1])});
  else if (std::regex_search(line.begin(), line.end(), m, paint))
    g_readings.paints.push_back({now, std::stoll(m[1])});
  else if (std::regex_search(line.begin(), line.end(), m, start))
    g_readings.started.push_back({now, std::stoll(m[1])});
}

// The program's window host, telling when each setCurrentMs leaves for the
// overlay view; everything else goes to the real host unchanged.
class TimingHost final : public player::PlayerHost {
 public:
  explicit TimingHost(player::GtkPlayerHost& inner) : inner_(inner) {}
  bool has_main_window() override { return inner_.has_main_window(); }
  bool video_layer_exists() override { return inner_.video_layer_exists(); }
  base::Status create_video_layer() override { return inner_.create_video_layer(); }
  void place_video_layer(const StageRect& r) override { inner_.place_video_layer(r); }
  void show_video_layer(bool shown) override { inner_.show_video_layer(shown); }
  void install_view(player::PlayerHandle& p) override { inner_.install_view(p); }
  void show_placeholder() override { inner_.show_placeholder(); }
  bool overlay_exists() override { return inner_.overlay_exists(); }
  void create_overlay(const std::string& html) override { inner_.create_overlay(html); }
  void place_overlay(const StageRect& r) override { inner_.place_overlay(r); }
  void show_overlay(bool shown) override { inner_.show_overlay(shown); }
  void run_overlay_script(const std::string& script) override {
    // The time may ride behind other calls in the same script.
    static const std::string call = "window.setCurrentMs && window.setCurrentMs(";
    if (const auto at = script.find(call); at != std::string::npos) {
      std::lock_guard lk(g_readings.mu);
      g_readings.overlay.push_back({Clock::now(), std::atoll(script.c_str() + at + call.size())});
    }
    inner_.run_overlay_script(script);
  }
  std::string overlay_title() override { return inner_.overlay_title(); }
  int overlay_loads() override { return inner_.overlay_loads(); }
  void set_overlay_editing(bool editing) override { inner_.set_overlay_editing(editing); }
  void set_overlay_message_sink(std::function<void(const std::string&)> sink) override {
    inner_.set_overlay_message_sink(std::move(sink));
  }

 private:
  player::GtkPlayerHost& inner_;
};

// ---------------------------------------------------------------------------
// The workspace: one 60 s video with a clip over all of it.

struct Fixture {
  fs::path video;
  Clip clip;
};

std::optional<Fixture> make_fixture() {
  (void)save_session(Session{"dev", "ref", "bench@example.org", std::nullopt, std::nullopt});
  (void)create_default_workspace();
  const std::string vid = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b02";
  const auto videos = original_videos_dir();
  const auto clips = clips_dir();
  if (!videos || !clips) return std::nullopt;
  Fixture f;
  f.video = *videos / vid / (vid + ".mp4");
  fs::create_directories(f.video.parent_path());
  std::fprintf(stderr, "making a %d s 1080p30 H.264 + AAC source...\n", kSeconds);
  base::RunOptions mk;
  mk.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             fmt::format("testsrc2=size=1920x1080:rate=30:duration={}", kSeconds), "-f", "lavfi", "-i",
             fmt::format("sine=frequency=440:duration={}", kSeconds), "-c:v", "libx264", "-preset", "veryfast",
             "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", f.video.string()};
  if (auto r = base::run(mk); !r || !r->success()) return std::nullopt;
  VideoInfo info;
  info.uuid = vid;
  info.original_filename = vid + ".mp4";
  info.title = "Scrub";
  info.import_status.scenes = info.import_status.faces = info.import_status.transcribing =
      info.import_status.clips = info.import_status.clip_titles = StepStatus::done();
  if (!write_video_info(f.video, info).ok()) return std::nullopt;
  f.clip.uuid = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f7";
  f.clip.video_uuid = vid;
  f.clip.start_ms = 0;
  f.clip.end_ms = kSeconds * 1000;
  f.clip.text = "scrub";
  f.clip.title = "Scrub";
  fs::create_directories(*clips / vid / f.clip.uuid);
  std::ofstream(*clips / vid / f.clip.uuid / "clip.json") << serialize_clip(f.clip);
  // Subtitles over the whole clip, so the overlay has something to place.
  SubtitlesFile subs;
  for (int i = 0; i < kSeconds * 2; ++i) {
    if (i % 6 == 0) subs.lines.emplace_back();
    const auto s = static_cast<std::uint64_t>(i) * 500;
    subs.lines.back().words.push_back({s, s + 450, "word", false});
  }
  if (!write_subtitles_file(vid, f.clip.uuid, std::nullopt, subs).ok()) return std::nullopt;
  return f;
}

// ---------------------------------------------------------------------------
// The window: the root as the program mounts it, with its start-up hooks.

RootCells* g_cells = nullptr;
rx::Runtime* g_runtime = nullptr;
GtkWidget* g_page = nullptr;

rx::El ScrubRoot(rx::Cx& cx) {
  use_root_startup_hooks(cx, real_startup_hook_ops());
  RootCells& c = use_root_cells(cx, real_root_cell_sources());
  g_cells = &c;
  g_runtime = &cx.runtime();
  const RootHooks hooks = use_root_hooks(cx, c);
  static const RootPanes panes = default_root_panes();
  return rx::frag(rx::style_el(global_stylesheet()), root_content(c, hooks, panes, real_restore_source()));
}

// Iterates the loop until `done` holds or `ms` pass.
bool run_for(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  guint wake = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = false;
  while (Clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    if (done && done()) {
      ok = true;
      break;
    }
  }
  g_source_remove(wake);
  return ok;
}

// Runs `js` in the page; `answer` gets its value as text ("" on failure).
void evaluate(const std::string& js, std::function<void(std::string)> answer) {
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(g_page), js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> out(static_cast<std::function<void(std::string)>*>(data));
        std::string text;
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr)) {
          char* s = jsc_value_to_string(v);
          text = s ? s : "";
          g_free(s);
          g_object_unref(v);
        }
        (*out)(std::move(text));
      },
      new std::function<void(std::string)>(std::move(answer)));
}

std::string evaluate_now(const std::string& js) {
  auto out = std::make_shared<std::optional<std::string>>();
  evaluate(js, [out](std::string v) { *out = std::move(v); });
  run_for([&] { return out->has_value(); }, 10000);
  return out->value_or("");
}

// ---------------------------------------------------------------------------
// One side's events and what became of each.

struct Event {
  Clock::time_point t0;             // the page event (or the floor's script) starts
  std::optional<Stamp> forwarded;   // the seek as the player got it
  std::optional<double> paint_ms;   // t0 to the paint of the target frame
  std::optional<double> overlay_ms; // t0 to setCurrentMs at the target
};

// The player paints the frame nearest the target, either side of it.
bool shows(std::int64_t pts, std::int64_t target) { return std::llabs(pts - target) < kFrameMs; }
// The overlay's time runs a little behind the picture's (its latency and
// the clock's own offset): a few frames either way is this seek's.
bool overlay_at(std::int64_t ms, std::int64_t target) { return std::llabs(ms - target) <= 3 * kFrameMs; }

// Fills each event's results from the readings. `forwards` are the seeks in
// the order the events made them (one each).
void resolve(std::vector<Event>& events) {
  std::lock_guard lk(g_readings.mu);
  for (auto& e : events) {
    if (!e.forwarded) continue;
    const auto [fat, target] = *e.forwarded;
    for (const auto& p : g_readings.paints)
      if (p.at >= fat && shows(p.ms, target)) {
        e.paint_ms = ms_between(e.t0, p.at);
        break;
      }
    for (const auto& o : g_readings.overlay)
      if (o.at >= fat && overlay_at(o.ms, target)) {
        e.overlay_ms = ms_between(e.t0, o.at);
        break;
      }
  }
}

// When the player took up each event's seek; none for a seek a newer one
// replaced while it waited (it never runs, so it holds nothing up).
std::vector<std::optional<Clock::time_point>> start_times(const std::vector<Event>& events) {
  std::vector<std::optional<Clock::time_point>> out;
  for (const auto& e : events) {
    out.emplace_back();
    if (!e.forwarded) continue;
    for (const auto& s : g_readings.started)
      if (s.at >= e.forwarded->at && s.ms == e.forwarded->ms) {
        out.back() = s.at;
        break;
      }
  }
  return out;
}

// The most seeks queued behind a running one: when a seek is handed over,
// the earlier ones the player takes up only after that moment.
int most_waiting(const std::vector<Event>& events) {
  std::lock_guard lk(g_readings.mu);
  const auto started = start_times(events);
  int most = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!events[i].forwarded) continue;
    int waiting = 0;
    for (std::size_t j = 0; j < i; ++j)
      if (started[j] && *started[j] > events[i].forwarded->at) ++waiting;
    most = std::max(most, waiting);
  }
  return most;
}

// Seeks the player took up and left before painting their target (the
// picture then waits for the drag to stop). The paint of a finished seek's
// picture may be told just after the next seek starts, not after the one
// after that.
int cut_short(const std::vector<Event>& events) {
  std::lock_guard lk(g_readings.mu);
  const auto started = start_times(events);
  int cut = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!started[i]) continue;
    auto next = Clock::time_point::max();
    int later = 0;
    for (const auto& s : g_readings.started)
      if (s.at > *started[i] && ++later == 2) {
        next = s.at;
        break;
      }
    const bool painted = std::any_of(g_readings.paints.begin(), g_readings.paints.end(), [&](const Stamp& p) {
      return p.at >= *started[i] && p.at <= next && shows(p.ms, events[i].forwarded->ms);
    });
    if (!painted) ++cut;
  }
  return cut;
}

struct Bar {
  double left = 0, width = 0, y = 0;
  std::int64_t start = 0, end = 0;
  double x_for(std::int64_t ms) const {
    return left + width * static_cast<double>(ms - start) / static_cast<double>(end - start);
  }
};

std::optional<Bar> read_bar() {
  const std::string v = evaluate_now(
      "(() => { const b = document.querySelector('.editor-progress'); if (!b) return '';"
      "const r = b.getBoundingClientRect(); return [r.left, r.width, r.top + r.height / 2,"
      "b.getAttribute('data-start-src-ms'), b.getAttribute('data-end-src-ms')].join(','); })()");
  Bar b;
  long long s = 0, e = 0;
  if (std::sscanf(v.c_str(), "%lf,%lf,%lf,%lld,%lld", &b.left, &b.width, &b.y, &s, &e) != 5 || b.width <= 0)
    return std::nullopt;
  b.start = s;
  b.end = e;
  return b;
}

std::string mouse(const char* type, double x, double y) {
  return fmt::format("(() => {{ const b = document.querySelector('.editor-progress'); if (!b) return 0;"
                     "b.dispatchEvent(new MouseEvent('{}', {{bubbles: true, cancelable: true, clientX: {:.1f},"
                     " clientY: {:.1f}}})); return 1; }})()",
                     type, x, y);
}

// Waits until every event has its results, or 3 s after the last one.
void settle(std::vector<Event>& events) {
  run_for([&] {
    resolve(events);
    return std::all_of(events.begin(), events.end(), [](const Event& e) { return e.paint_ms && e.overlay_ms; });
  }, 3000);
  resolve(events);
}

// What the window's thread did over the scrub blocks' moves: component
// renders by name (summed over the blocks) and CPU time.
struct ScrubWork {
  bench::RenderCounts before, after;
  double cpu_ms = 0;
  std::size_t moves = 0;
};
ScrubWork g_scrub_work;
double thread_cpu_ms();

// The program's path: a press on the bar, moves at 10 Hz, a release.
void scrub_block(const Bar& bar, const std::vector<std::int64_t>& targets, std::vector<Event>& out) {
  evaluate_now(mouse("mousedown", bar.x_for(targets.front()), bar.y));
  run_for(nullptr, 400);
  const bench::RenderCounts rendered = bench::renders_by_component(*g_runtime);
  const double cpu = thread_cpu_ms();
  std::vector<Event> events;
  std::size_t forwards_seen = 0;
  {
    std::lock_guard lk(g_readings.mu);
    forwards_seen = g_readings.forwarded.size();
  }
  const auto start = Clock::now();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    run_for([&] { return Clock::now() >= start + std::chrono::milliseconds(kEveryMs * i); }, kEveryMs * 2);
    events.push_back({Clock::now(), {}, {}, {}});
    evaluate(mouse("mousemove", bar.x_for(targets[i]), bar.y), [](std::string) {});
    // The seek this move makes comes before the next move's.
    run_for([&] {
      std::lock_guard lk(g_readings.mu);
      return g_readings.forwarded.size() > forwards_seen;
    }, kEveryMs - 10);
    std::lock_guard lk(g_readings.mu);
    if (g_readings.forwarded.size() > forwards_seen) events.back().forwarded = g_readings.forwarded[forwards_seen++];
    forwards_seen = g_readings.forwarded.size();
  }
  settle(events);
  g_scrub_work.cpu_ms += thread_cpu_ms() - cpu;
  g_scrub_work.moves += targets.size();
  for (const auto& [name, n] : rendered) g_scrub_work.before[name] += n;
  for (const auto& [name, n] : bench::renders_by_component(*g_runtime)) g_scrub_work.after[name] += n;
  evaluate_now(mouse("mouseup", bar.x_for(targets.back()), bar.y));
  run_for(nullptr, 400);
  out.insert(out.end(), events.begin(), events.end());
}

// The floor: the bar's fraction worked out by a hand-written script, then
// the player's own seek, each after the last one's answer (never queued),
// and no sooner than 10 Hz.
void floor_block(const Bar& bar, const std::vector<std::int64_t>& targets, std::vector<Event>& out) {
  auto events = std::make_shared<std::vector<Event>>();
  events->reserve(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto start = Clock::now();
    events->push_back({start, {}, {}, {}});
    const std::string js = fmt::format(
        "(() => {{ const b = document.querySelector('.editor-progress'); const r = b.getBoundingClientRect();"
        "const s = Number(b.getAttribute('data-start-src-ms')), e = Number(b.getAttribute('data-end-src-ms'));"
        "const p = Math.min(1, Math.max(0, ({:.1f} - r.left) / r.width)); return Math.round(s + p * (e - s)); }})()",
        bar.x_for(targets[i]));
    evaluate(js, [events, i](std::string v) {
      const std::int64_t ms = std::atoll(v.c_str());
      (*events)[i].forwarded = Stamp{Clock::now(), ms};
      if (auto* p = player::process_player()) p->seek(ms);
    });
    std::vector<Event> one;
    run_for([&] {
      one.assign(events->begin() + static_cast<std::ptrdiff_t>(i), events->end());
      resolve(one);
      return one.front().paint_ms && one.front().overlay_ms;
    }, 3000);
    (*events)[i] = one.front();
    run_for([&] { return Clock::now() >= start + std::chrono::milliseconds(kEveryMs); }, kEveryMs);
  }
  out.insert(out.end(), events->begin(), events->end());
}

struct Stats {
  double p50 = 0, p95 = 0;
  std::size_t n = 0;
};
Stats stats(std::vector<double> v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.p50 = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(0.95 * double(v.size()))) - 1)];
  return s;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

void report(const std::vector<Event>& edit, const std::vector<Event>& floor) {
  const auto pick = [](const std::vector<Event>& ev, std::optional<double> Event::*field) {
    std::vector<double> v;
    for (const auto& e : ev)
      if (e.*field) v.push_back(*(e.*field));
    return stats(v);
  };
  const auto row = [](const char* what, Stats e, Stats f) {
    fmt::print("{:<34} median {:7.1f} / {:7.1f} ms = {:4.2f}   p95 {:7.1f} / {:7.1f} ms = {:4.2f}   ({} / {} seen)\n",
               what, e.p50, f.p50, f.p50 > 0 ? e.p50 / f.p50 : 0.0, e.p95, f.p95, f.p95 > 0 ? e.p95 / f.p95 : 0.0,
               e.n, f.n);
  };
  fmt::print("scrub, editor / floor (target: each ratio <= 1.5), {} moves a side:\n", edit.size());
  row("page event to the target's paint", pick(edit, &Event::paint_ms), pick(floor, &Event::paint_ms));
  row("page event to setCurrentMs", pick(edit, &Event::overlay_ms), pick(floor, &Event::overlay_ms));
  fmt::print("most seeks waiting behind a running one: editor {}, floor {} (target: editor <= 1)\n",
             most_waiting(edit), most_waiting(floor));
  fmt::print("seeks started but left before their picture: editor {}, floor {}\n", cut_short(edit),
             cut_short(floor));
  const double moves = static_cast<double>(std::max<std::size_t>(1, g_scrub_work.moves));
  fmt::print("window thread per scrub move (until its picture): CPU {:.2f} ms; rendered {}\n",
             g_scrub_work.cpu_ms / moves, bench::renders_since(g_scrub_work.before, g_scrub_work.after, moves));
}

// Every reading against the first event's start, for a look by hand.
void dump(const std::vector<Event>& edit, const std::vector<Event>& floor) {
  if (edit.empty()) return;
  const auto t0 = std::min(edit.front().t0, floor.empty() ? edit.front().t0 : floor.front().t0);
  std::lock_guard lk(g_readings.mu);
  for (const auto* side : {&edit, &floor})
    for (const auto& e : *side)
      fmt::print(stderr, "{} event {:8.1f} forwarded {} paint {} overlay {}\n", side == &edit ? "edit " : "floor",
                 ms_between(t0, e.t0), e.forwarded ? e.forwarded->ms : -1, e.paint_ms.value_or(-1),
                 e.overlay_ms.value_or(-1));
  for (const auto& p : g_readings.paints) fmt::print(stderr, "paint   {:8.1f} pts {}\n", ms_between(t0, p.at), p.ms);
  for (const auto& o : g_readings.overlay) fmt::print(stderr, "overlay {:8.1f} ms {}\n", ms_between(t0, o.at), o.ms);
}

// ---------------------------------------------------------------------------
// Playing: what each 33 ms tick of the clock costs the window's thread.

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool click_first(const std::string& selector, const std::string& text = "") {
  return evaluate_now(fmt::format(
             "(() => {{ for (const e of document.querySelectorAll({})) if ({} || e.textContent.includes({}))"
             " {{ e.click(); return 1; }} return 0; }})()",
             fmt::format("'{}'", selector), text.empty() ? "true" : "false", fmt::format("'{}'", text))) == "1";
}

bool set_playing(bool playing) {
  const std::string want = playing ? "\\u275a" : "\\u25b6";  // the icon once playing / paused
  return evaluate_now(fmt::format(
             "(() => {{ const b = document.querySelector('.editor-transport button.icon'); if (!b) return 0;"
             " if (!b.textContent.includes('{}')) b.click(); return 1; }})()", want)) == "1";
}

struct SpanCost {
  double ticks = 0, renders = 0, patches = 0, cpu_ms = 0;
  std::string by_component;  // renders per tick
};

// Plays from the bar's start for `ms`, counting from the first tick after
// playback started.
SpanCost play_span(const Bar& bar, int ms) {
  evaluate_now(mouse("mousedown", bar.x_for(bar.start + 2000), bar.y));
  evaluate_now(mouse("mouseup", bar.x_for(bar.start + 2000), bar.y));
  run_for(nullptr, 300);
  set_playing(true);
  run_for(nullptr, 500);
  const std::size_t renders = g_runtime->renders(), patches = g_runtime->patches_sent();
  const bench::RenderCounts rendered = bench::renders_by_component(*g_runtime);
  const double cpu = thread_cpu_ms();
  const auto t0 = Clock::now();
  run_for(nullptr, ms);
  SpanCost c;
  c.ticks = ms_between(t0, Clock::now()) / 33.0;
  c.renders = static_cast<double>(g_runtime->renders() - renders) / c.ticks;
  c.patches = static_cast<double>(g_runtime->patches_sent() - patches) / c.ticks;
  c.cpu_ms = (thread_cpu_ms() - cpu) / c.ticks;
  c.by_component = bench::renders_since(rendered, bench::renders_by_component(*g_runtime), c.ticks);
  set_playing(false);
  run_for(nullptr, 300);
  return c;
}

// Paused with nothing moving: what the window's thread still does (the
// stage's clock poll, the root's half-second tick, the player's steps).
void paused_idle_cost() {
  set_playing(false);
  run_for(nullptr, 500);
  constexpr int kSpanMs = 3000;
  const std::size_t renders = g_runtime->renders();
  const bench::RenderCounts rendered = bench::renders_by_component(*g_runtime);
  const double cpu = thread_cpu_ms();
  const auto t0 = Clock::now();
  // Without run_for's own 5 ms wake-ups, which would be most of the cost.
  bool over = false;
  g_timeout_add(kSpanMs, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &over);
  while (!over) g_main_context_iteration(nullptr, TRUE);
  const double seconds = ms_between(t0, Clock::now()) / 1000.0;
  fmt::print("paused, nothing moving: window thread CPU {:.2f} ms a second, {:.1f} component renders a second ({})\n",
             (thread_cpu_ms() - cpu) / seconds, static_cast<double>(g_runtime->renders() - renders) / seconds,
             bench::renders_since(rendered, bench::renders_by_component(*g_runtime), seconds));
}

void set_skip_silences(bool on) {
  click_first(".editor-nav-item", "Advanced settings");
  run_for(nullptr, 300);
  evaluate_now(fmt::format("(() => {{ const c = Array.from(document.querySelectorAll('label.checkbox'))"
                           ".find(l => l.textContent.includes('Skip silences')); const i = c && c.querySelector('input');"
                           " if (i && i.checked !== {}) i.click(); return 1; }})()", on ? "true" : "false"));
  run_for(nullptr, 300);
  click_first(".editor-nav-item", "Subtitles");
  run_for(nullptr, 500);
}

// The clip opened again with a silence to skip after each line of six
// words (3 s each line).
std::optional<Bar> reopen_with_silences(const Fixture& f) {
  SubtitlesFile subs;
  for (int i = 0; i < kSeconds * 2; ++i) {
    if (i % 6 == 0) subs.lines.emplace_back();
    const auto s = static_cast<std::uint64_t>(i / 6) * 3000 + static_cast<std::uint64_t>(i % 6) * 400;
    subs.lines.back().words.push_back({s, s + 350, "word", false});
  }
  g_cells->open_clip.set(std::nullopt);
  run_for(nullptr, 500);
  if (!write_subtitles_file(f.clip.video_uuid, f.clip.uuid, std::nullopt, subs).ok()) return std::nullopt;
  g_cells->open_clip.set(OpenClip{f.video, f.clip});
  std::optional<Bar> bar;
  run_for([&] { return (bar = read_bar()).has_value(); }, 10000);
  run_for(nullptr, 1000);
  return bar;
}

void tick_costs(const Fixture& f) {
  constexpr int kSpanMs = 5000;
  const std::optional<Bar> reopened = reopen_with_silences(f);
  if (!reopened) {
    std::fprintf(stderr, "the clip did not open again\n");
    return;
  }
  const Bar& bar = *reopened;
  std::vector<double> on_renders, on_patches, on_cpu, off_renders, off_patches, off_cpu;
  std::string on_by_component, off_by_component;
  for (int round = 0; round < 3; ++round) {
    for (const bool on : {round % 2 == 0, round % 2 != 0}) {
      set_skip_silences(on);
      const SpanCost c = play_span(bar, kSpanMs);
      (on ? on_renders : off_renders).push_back(c.renders);
      (on ? on_patches : off_patches).push_back(c.patches);
      (on ? on_cpu : off_cpu).push_back(c.cpu_ms);
      (on ? on_by_component : off_by_component) = c.by_component;
    }
  }
  const auto mid = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  fmt::print("playing on the Subtitles step, per 33 ms tick (median of {} spans of {} s a side):\n",
             on_cpu.size(), kSpanMs / 1000);
  fmt::print("  skip silences on : {:5.2f} component renders, {:4.2f} patches, window thread CPU {:5.2f} ms\n",
             mid(on_renders), mid(on_patches), mid(on_cpu));
  fmt::print("  skip silences off: {:5.2f} component renders, {:4.2f} patches, window thread CPU {:5.2f} ms\n",
             mid(off_renders), mid(off_patches), mid(off_cpu));
  fmt::print("  on / off CPU ratio {:4.2f}\n", mid(on_cpu) / mid(off_cpu));
  fmt::print("  rendered per tick in the last span, on: {}\n", on_by_component);
  fmt::print("  rendered per tick in the last span, off: {}\n", off_by_component);
}

void scenario(const Fixture& f) {
  if (!run_for([] { return g_cells != nullptr; }, 20000)) {
    std::fprintf(stderr, "the root never mounted\n");
    return;
  }
  g_cells->open_clip.set(OpenClip{f.video, f.clip});
  std::optional<Bar> bar;
  const bool shown = run_for([&] {
    if (!player::process_player()) return false;
    std::lock_guard lk(g_readings.mu);
    return !g_readings.overlay.empty();
  }, 30000);
  if (shown) bar = read_bar();
  if (!bar) {
    std::fprintf(stderr, "the editor's preview never showed the clip\n");
    return;
  }
  // Paused, as a user scrubbing a clip has it.
  evaluate_now("(() => { const b = document.querySelector('.editor-transport button.icon');"
               "if (b && b.textContent !== '\\u25b6') b.click(); return 1; })()");
  run_for(nullptr, 1000);
  fmt::print("bar {:.0f} px over {} .. {} ms; load before: {}\n", bar->width, bar->start, bar->end, load_average());

  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> spread(2000, kSeconds * 1000 - 2000);
  std::vector<Event> edit, floor;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::int64_t> a, b;
    for (int i = 0; i < kBlock; ++i) {
      a.push_back(spread(random));
      b.push_back(spread(random));
    }
    if (round % 2 == 0) {
      floor_block(*bar, a, floor);
      scrub_block(*bar, b, edit);
    } else {
      scrub_block(*bar, a, edit);
      floor_block(*bar, b, floor);
    }
  }
  report(edit, floor);
  if (std::getenv("TV_BENCH_DUMP")) dump(edit, floor);
  paused_idle_cost();
  tick_costs(f);
  fmt::print("load after: {}\n", load_average());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string home = "/tmp/tv-scrub-bench-XXXXXX";
  if (!mkdtemp(home.data())) return 1;
  setenv("HOME", home.c_str(), 1);
  setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9", 1);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) fmt::print("running on {} cores\n", CPU_COUNT(&cpus));

  const std::optional<Fixture> fixture = make_fixture();
  if (!fixture) {
    std::fprintf(stderr, "could not place the clip (is ffmpeg there?)\n");
    return 1;
  }
  base::set_diag_sink(on_diag);
  if (!player::audio_pump::init_with(player::make_null_output())) return 1;

  static std::unique_ptr<player::GtkPlayerHost> gtk_host;
  static std::unique_ptr<TimingHost> timing_host;
  desktop::AppConfig config;
  config.app_id = "org.tessarvolde.ScrubBench";
  config.width = 1920;
  config.height = 1080;
  config.root = [] { return rx::component(ScrubRoot, "ScrubRoot"); };
  config.on_window = [&fixture] {
    auto& shell = dynamic_cast<desktop::GtkWindowShell&>(desktop::main_window());
    g_page = shell.web_view();
    // As the program attaches its player, with the timing host between.
    GtkWidget* parent = gtk_widget_get_parent(g_page);
    gtk_host = std::make_unique<player::GtkPlayerHost>(GTK_OVERLAY(parent), g_page);
    timing_host = std::make_unique<TimingHost>(*gtk_host);
    timing_host->set_overlay_message_sink(player::deliver_overlay_message);
    player::set_view_factory([](std::uint32_t w, std::uint32_t h) -> base::Result<std::shared_ptr<player::FrameView>> {
      return std::shared_ptr<player::FrameView>(player::VideoView::create(w, h));
    });
    player::install_process_reconciler(*timing_host);
    g_idle_add(
        [](gpointer data) -> gboolean {
          scenario(*static_cast<const Fixture*>(data));
          g_application_quit(g_application_get_default());
          return G_SOURCE_REMOVE;
        },
        const_cast<Fixture*>(&*fixture));
  };
  char arg0[] = "tessarvolde-bench-scrub";
  char* args[] = {arg0, nullptr};
  (void)argc;
  (void)argv;
  const int status = desktop::run_app(1, args, std::move(config));
  std::error_code ec;
  fs::remove_all(home, ec);
  return status;
}

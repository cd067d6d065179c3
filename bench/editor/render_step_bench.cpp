// render_step_bench: the render as the user starts it, from the Download &
// Share step's Render click to its Done on the UI thread, against the two
// ffmpeg runs that any render of this design makes: (c) the render's own cut
// command alone and (d) its merge command alone, on (c)'s base.mp4 and an
// overlay.mov made once beforehand by the overlay pass. The target is
// (e) <= 1.1 x ((c) + (d)): the overlay pass and the step's hand-offs (each
// report's render, diff and row patch) hide behind the cut.
//
// Same source and clip as render_bench (60 s 1080p30, 9:16, default style).
// Needs the UI library, so it lives with the editor's benchmarks, apart from
// render_bench, which must load no toolkit. Run under a display:
// xvfb-run -a build/bench/editor/render_step_bench [cores...]
// Per core count, five rounds (TV_RENDER_BENCH_ROUNDS) of (c), (d) and (e),
// each round starting one step later; medians.

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "bench_world.h"
#include "base/fs.h"
#include "clips/exports.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "render/cut_plan.h"
#include "render/formats.h"
#include "render/overlay_data.h"
#include "render/overlay_page.h"
#include "render/overlay_pass.h"
#include "render/render_driver.h"
#include "ui/editor/share/step_share.h"

using namespace tv;
using namespace tv::render;
using namespace tv::render_bench;

namespace {

double children_cpu_secs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::vector<std::string> with_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
  return args;
}

struct OverlayRun {
  double secs = -1;
  double cpu_secs = 0;
};

// overlay.html as the render writes it, then the pass into `out`.
OverlayRun make_overlay(const World& w, const fs::path& cache, const fs::path& out) {
  OverlayData data = build_overlay_data(w.params, w.subs.lines);
  data.clip_end_ms = w.clip.end_ms;
  const fs::path html = cache / "overlay.html";
  (void)::base::atomic_write(html, overlay_document(startup_script(serialize_overlay_data(data))));
  const FrameSize size = output_size(ExportFormat::Vertical);
  std::atomic<bool> cancel{false};
  const double cpu = children_cpu_secs();
  const double start = now_secs();
  auto st = run_overlay_pass(html, out, size.width, size.height, 0,
                             overlay_frame_count(w.clip.end_ms - w.clip.start_ms, 0), cancel, nullptr);
  if (!st.ok()) {
    std::fprintf(stderr, "overlay pass failed: %s\n", st.error().chain().c_str());
    return {};
  }
  return {now_secs() - start, children_cpu_secs() - cpu};
}

// From the click on the vertical row's Render to its exported block, the
// host's loop run on this thread as the window's would.
double render_through_step(rx::headless::HeadlessHost& host, const World& w) {
  EditorClip open{w.source, w.clip};
  EditorState editor{rx::Signal<EditorClip>(open), rx::Signal<ClipParameters>(w.params),
                     rx::Signal<EditorStep>(EditorStep::Share), rx::Signal<std::uint64_t>(0),
                     rx::Signal<bool>(false), nullptr};
  host.mount(rx::component(share::StepShare, share::StepShareProps{editor}, "StepShare"));
  auto rows = host.find_all(".share-row");
  rx::headless::DomNode* render = nullptr;
  for (auto* b : rx::headless::query_all(rows.at(1), "button"))
    if (rx::headless::text_content(b) == "Render") render = b;
  if (!render) return -1;
  const double start = now_secs();
  host.click(render);
  for (;;) {
    host.settle();
    auto* row = host.find_all(".share-row").at(1);
    if (rx::headless::query(row, ".share-row-exported")) break;
    if (rx::headless::query(row, ".share-row-status") &&
        rx::headless::text_content(rx::headless::query(row, ".share-row-status")).starts_with("\u2717")) {
      std::fprintf(stderr, "render failed: %s\n",
                   rx::headless::text_content(rx::headless::query(row, ".share-row-status")).c_str());
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double secs = now_secs() - start;
  host.mount(rx::nothing());
  // Each round starts from a clip without exports, as the step's first click.
  if (auto file = read_exports_file(w.clip.video_uuid, w.clip.uuid))
    for (const auto& r : file->exports) (void)delete_export(w.clip.video_uuid, w.clip.uuid, r.path);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "render_step_bench needs a display: run it under xvfb-run -a\n");
    return 2;
  }
  const auto world = make_world();
  if (!world) return 1;
  const World& w = *world;
  const fs::path cache = w.home / "bench-cache";
  fs::create_directories(cache);
  const fs::path base_path = cache / "base.mp4";
  const fs::path overlay_path = cache / "overlay.mov";

  CutInputs in;
  in.source = w.source.string();
  in.base_path = base_path.string();
  in.kept = {{w.clip.start_ms, w.clip.end_ms}};
  in.out = output_size(ExportFormat::Vertical);
  in.volume = w.params.volume;
  auto cut_args = cut_arguments(in);
  if (!cut_args.ok()) {
    std::fprintf(stderr, "cut arguments: %s\n", cut_args.error().chain().c_str());
    return 1;
  }
  const auto cut = with_ffmpeg(*cut_args);
  const auto merge = with_ffmpeg(merge_arguments(base_path, overlay_path, cache / "merged.mp4"));

  rx::headless::HeadlessHost host;
  std::printf("medians of the rounds\n\n");
  std::printf("| cores | (c) cut s | (d) merge s | (c)+(d) s | (e) step s | (e)/((c)+(d)) | overlay pass s | overlay CPU s |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  const int round_count = rounds(5);
  for (unsigned cores : core_counts(argc, argv)) {
    restrict_to(cores);
    // (d) needs a base and an overlay before its first round; the render
    // deletes its own cache, so the overlay is made here once.
    if (timed(cut) < 0) return 1;
    const OverlayRun overlay = make_overlay(w, cache, overlay_path);
    if (overlay.secs < 0) return 1;
    std::vector<double> cs, ds, es;
    for (int round = 0; round < round_count; ++round) {
      for (int step = 0; step < 3; ++step) {
        switch ((round + step) % 3) {
          case 0: cs.push_back(timed(cut)); break;
          case 1: ds.push_back(timed(merge)); break;
          default: es.push_back(render_through_step(host, w));
        }
      }
    }
    const double c = median(cs), d = median(ds), e = median(es);
    std::printf("| %u | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f | %.1f |\n", cores, c, d, c + d, e, e / (c + d),
                overlay.secs, overlay.cpu_secs);
    std::fflush(stdout);
  }
  fs::remove_all(w.home);
  return 0;
}

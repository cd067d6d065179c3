/*
 * Collects what the cut depends on, from the clip's window and scenes to the size and sound of the
 * source, into one CutInputs. cut_arguments turns that into an ffmpeg argument list, and
 * run_render_step runs it under the caller's cancel flag. An error from either step comes back
 * wrapped with the output path.
 */
#include "render/cut_phase.h"

#include <fmt/format.h>

#include "app/tools.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/scene_report.h"
#include "render/cut_plan.h"
#include "render/media_probe.h"
#include "render/render_driver.h"
#include "render/step_runner.h"

namespace tv::render {

base::Status cut_phase(const RenderJob& job, const std::filesystem::path& base_path,
                       const std::vector<KeptSegment>& kept, const std::atomic<bool>& cancel,
                       std::int64_t outro_ms, FrameSize out) {
  const std::int64_t started = base::clock().mono_ms();
  const ClipWindow window = clip_window(job.clip, job.params);

  CutInputs in;
  in.source = base::text::lossy_utf8(job.source_path.string());
  in.base_path = base::text::lossy_utf8(base_path.string());
  in.kept = kept;
  // Scenes cover the clip's whole window, including parts that kept leaves out; centre_points
  // later moves their starts onto the cut's own time.
  in.scenes = compute_scene_segments(job.source_path, window.start_ms, window.end_ms);
  in.centres = job.params.scene_centers;
  in.out = out;
  in.outro_ms = outro_ms;
  in.volume = job.params.volume;

  // The scene report knows the frame size; without one the file itself is
  // asked, since assuming 1920 × 1080 would crop any other source wrongly.
  const auto probed = probe_media(job.source_path);
  const auto report = read_scene_report(job.source_path);
  // A report with a zero side counts as no report. When the probe fails too, the defaults in
  // CutInputs stay in place.
  if (report && report->source_width > 0 && report->source_height > 0) {
    in.source_width = report->source_width;
    in.source_height = report->source_height;
  } else if (probed) {
    in.source_width = probed->width;
    in.source_height = probed->height;
  }
  // Unknown (unreadable file): keep the sound mapped and let ffmpeg say why.
  in.has_audio = probed ? probed->has_audio : true;

  base::Status result;
  auto args = cut_arguments(in);
  if (!args.ok()) {
    result = args.error().wrap(fmt::format("cut \u2192 {}", base_path.string()));
  } else {
    std::vector<std::string> argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string()};
    argv.insert(argv.end(), args->begin(), args->end());
    auto st = run_render_step(argv, "cut", cancel);
    if (!st.ok()) result = st.error().wrap(fmt::format("cut \u2192 {}", base_path.string()));
  }
  // Logged after a failure as well, so DONE marks the end of the phase and not its success.
  base::diag("render", "phase=cut DONE in {:.1f}s",
             static_cast<double>(base::clock().mono_ms() - started) / 1000.0);
  return result;
}

}  // namespace tv::render

/*
 * Turns a video into a list of scene starts by running ffmpeg as a child process and reading both
 * of its output streams, then hands that list to the face phase. Both entry points,
 * detect_scenes_and_faces and resume_scene_analysis, probe the stream first, because cut times
 * need its time base and progress needs its duration. The first reports only through events, while
 * the second stores the report, sets the import stages and starts from a stored report when one
 * can be read. One cancel flag runs through the ffmpeg child and the face phase.
 */
#include "media/analysis/scene_detection.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "app/tools.h"
#include "base/encoding.h"
#include "base/line_splitter.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/analysis/scene_files.h"
#include "media/import_status.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

bool is_ascii_blank(char c) { return c == ' ' || c == '\t'; }

// Calls the sink from ffmpeg's runner thread and from the caller, one at a time.
class LockedSink {
 public:
  explicit LockedSink(const ProgressFn& fn) : fn_(fn) {}
  void operator()(double f) {
    std::lock_guard lk(mu_);
    if (fn_) fn_(f);
  }

 private:
  std::mutex mu_;
  // A reference, not a copy: the function given to the constructor must outlive the sink.
  const ProgressFn& fn_;
};

}  // namespace

std::string scene_filter() {
  // The order matters: showinfo comes last, so it prints a line only for frames that select let
  // through. The quotes keep the comma inside gt() from ending the select filter. A width of -2
  // keeps the aspect ratio and makes the width even.
  return fmt::format("scale=-2:180,select='gt(scene,{})',showinfo", kSceneThreshold);
}

// From "n:   3 pts:  12800 pts_time:0.5" this takes 12800. The "pts_time:" field can't match,
// since the marker wants the colon right after "pts".
std::optional<std::int64_t> parse_showinfo_pts(std::string_view line) {
  constexpr std::string_view kMarker = " pts:";
  const auto at = line.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kMarker.size());
  while (!rest.empty() && is_ascii_blank(rest.front())) rest.remove_prefix(1);
  // The token runs to the next white space (Unicode's, as the rest of the
  // line is text).
  std::size_t end = 0;
  for (char32_t c : base::text::decode(rest)) {
    if (base::text::is_white_space(c)) break;
    end += base::text::encode(c).size();
  }
  // The end was counted in re-encoded bytes, which can exceed the input if malformed bytes decode
  // to a longer replacement character, so it is capped at the line's length.
  std::string_view token = rest.substr(0, std::min(end, rest.size()));
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  auto magnitude = base::parse_uint(token);
  if (!magnitude) return std::nullopt;
  constexpr auto kMax = static_cast<unsigned long long>(INT64_MAX);
  // A negative number may be one larger in magnitude than a positive one: 9223372036854775808
  // passes only with a minus sign, as INT64_MIN.
  if (*magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // Negated while still unsigned, because negating INT64_MIN's magnitude as a signed value would
  // overflow. For 5 this gives 2^64 - 5, which converts to -5.
  if (negative) return static_cast<std::int64_t>(0ULL - *magnitude);
  return static_cast<std::int64_t>(*magnitude);
}

std::optional<double> parse_progress_fraction(std::string_view line, double duration_secs) {
  constexpr std::string_view kKey = "out_time_us=";
  if (line.substr(0, kKey.size()) != kKey) return std::nullopt;
  auto value = base::parse_int(base::text::trim(line.substr(kKey.size())));
  // Written as "not greater than 0" so that not-a-number is refused along with an unknown duration
  // of 0, before the division below.
  if (!value || *value < 0 || !(duration_secs > 0)) return std::nullopt;
  // The value is in microseconds: 30000000 with a duration of 120 s gives 30 / 120 = 0.25. The cap
  // covers output that runs past the container's stated duration.
  return std::min(1.0, (static_cast<double>(*value) / 1'000'000.0) / duration_secs);
}

base::Result<std::vector<Scene>> run_scene_detection(const fs::path& video,
                                                     const VideoProbe& probe,
                                                     const std::atomic<bool>& cancel,
                                                     const ProgressFn& progress) {
  LockedSink sink(progress);
  std::vector<double> cuts;
  // Output arrives in chunks that can end in the middle of a line, so the splitter has to live
  // across callbacks.
  base::LineSplitter stdout_lines;

  base::RunOptions run;
  // Progress goes to stdout through pipe:1 and showinfo's lines go to stderr. The log level must
  // stay at info or above, since a quieter one would silence showinfo and no cut would be found.
  // The null muxer throws the frames away.
  run.argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string(),
              "-hide_banner", "-loglevel", "info", "-threads", "0", "-i", video.string(),
              "-vf", scene_filter(), "-an", "-sn", "-dn", "-progress", "pipe:1",
              "-stats_period", "1", "-f", "null", "-"};
  run.cancel = &cancel;
  run.capture_stdout = false;
  run.capture_stderr = false;
  run.on_stdout = [&](std::string_view chunk) {
    stdout_lines.feed(chunk, [&](std::string_view line) {
      if (cancel.load()) return;
      if (auto f = parse_progress_fraction(line, probe.duration_secs)) sink(*f);
    });
  };
  run.on_stderr_line = [&](std::string_view line) {
    // A timestamp times the time base gives seconds: 450000 at 1/90000 is 5.0. The division relies
    // on the probe refusing a zero denominator.
    if (auto pts = parse_showinfo_pts(line))
      cuts.push_back(static_cast<double>(*pts) * static_cast<double>(probe.time_base_num) /
                     static_cast<double>(probe.time_base_den));
  };
  run.priority = base::WorkPriority::background;
  auto result = base::run(run);
  if (!result.ok()) return base::Error("could not launch ffmpeg (is it installed?)", result.error());
  // Tested before the exit status, so a run stopped on request is reported as cancelled and not as
  // a failed ffmpeg.
  if (result->cancelled) return base::Error("cancelled");
  if (!result->success()) return base::Error("ffmpeg scene detection exited non-zero");
  // The last progress line can fall short of 1, and with an unknown duration there were no
  // fractions at all.
  sink(1.0);

  std::vector<Scene> scenes;
  scenes.reserve(cuts.size() + 1);
  // The opening scene has no cut of its own, so it is added by hand. A video without cuts
  // therefore still yields one scene, and the result is never empty.
  scenes.push_back(Scene{0.0, {}});
  for (double t : cuts) scenes.push_back(Scene{t, {}});
  return scenes;
}

std::size_t scenes_with_faces(const SceneReport& report) {
  return static_cast<std::size_t>(std::count_if(report.scenes.begin(), report.scenes.end(),
                                                [](const Scene& s) { return s.face.has_value(); }));
}

bool scene_report_complete(const SceneReport& report) {
  const std::size_t s = report.scenes.size(), f = scenes_with_faces(report);
  // With 3 scenes, 1 face is too few (2 < 3) and 2 are enough (4 >= 3). Doubling avoids the
  // rounding of s / 2, and the first test keeps an empty report from passing as 0 >= 0.
  return s >= 1 && 2 * f >= s;
}

void detect_scenes_and_faces(const fs::path& video, base::Sender<AnalysisEvent> events,
                             const std::atomic<bool>& cancel) {
  using namespace analysis_event;
  const ProgressFn report = [&events](double f) { events.send(Progress{f}); };
  events.send(PhaseStarted{AnalysisPhase::Scenes});

  auto probe = probe_video_stream(video);
  // A probe error is carried over as the scenes' error, so both failures leave through one path.
  // It also means that probe may be dereferenced once scenes is ok.
  base::Result<std::vector<Scene>> scenes =
      probe.ok() ? run_scene_detection(video, *probe, cancel, report)
                 : base::Result<std::vector<Scene>>(probe.error());
  if (!scenes.ok()) {
    events.send(Failed{"scene detection: " + scenes.error().chain()});
    return;
  }
  events.send(ScenesDetected{*scenes, probe->duration_secs});
  events.send(PhaseStarted{AnalysisPhase::Faces});

  auto faces = detect_faces_in_scenes(video, *scenes, cancel, report);
  // A cancel seen here discards even a finished face result, so the receiver gets Failed instead
  // of FacesDetected.
  if (faces.ok() && cancel.load()) faces = base::Error("cancelled");
  if (!faces.ok()) {
    events.send(Failed{"face detection: " + faces.error().chain()});
    return;
  }
  events.send(FacesDetected{std::move(faces->faces), faces->source_size});
}

namespace {

// Puts face k into scene k for every scene there is a face for.
void merge_faces(std::vector<Scene>& scenes, std::vector<std::optional<Face>> faces) {
  // Stops at the shorter list. An empty entry in faces clears a face the scene already had, so a
  // rerun replaces old results where it has an entry.
  for (std::size_t k = 0; k < scenes.size() && k < faces.size(); ++k)
    scenes[k].face = std::move(faces[k]);
}

// The face phase over `scenes` and the final report.
base::Status finish_with_faces(const fs::path& video, std::vector<Scene> scenes, double duration,
                               const base::Sender<AnalysisProgress>& progress,
                               const std::atomic<bool>& cancel) {
  const std::string path = video.string();
  auto faces = detect_faces_in_scenes(video, scenes, cancel, [&progress](double f) {
    progress.send(AnalysisProgress{AnalysisPhase::Faces, f});
  });
  if (!faces.ok()) {
    base::diag("resume", "faces err for {}: {}", path, faces.error().chain());
    return faces.error().wrap("face detection");
  }
  merge_faces(scenes, std::move(faces->faces));
  const SceneReport report{kSceneSchemaVersion, duration, faces->source_size.first,
                           faces->source_size.second, std::move(scenes)};
  // The stages below are set only after the report is stored, so a failed or cancelled write
  // leaves them untouched.
  if (auto written = write_scene_report(video, report, &cancel); !written.ok()) {
    base::diag("resume", "save_report err for {}: {}", path, written.error().chain());
    return written.error();
  }
  set_import_stage(video, ImportStage::Scenes, StepStatus::done());
  set_import_stage(video, ImportStage::Faces, StepStatus::done());
  return base::ok_status();
}

}  // namespace

base::Status resume_scene_analysis(const fs::path& video, base::Sender<AnalysisProgress> progress,
                                   const std::atomic<bool>& cancel) {
  const std::string path = video.string();
  base::diag("resume", "scenes+faces start: {}", path);

  if (auto cached = read_scene_report(video)) {
    // Any report that can be read proves the scenes were found, whatever its faces look like.
    set_import_stage(video, ImportStage::Scenes, StepStatus::done());
    const std::size_t s = cached->scenes.size(), f = scenes_with_faces(*cached);
    if (scene_report_complete(*cached)) {
      set_import_stage(video, ImportStage::Faces, StepStatus::done());
      base::diag("resume", "scenes+faces cache hit ({}/{} faces): {}", f, s, path);
      return base::ok_status();
    }
    if (f >= 1)
      base::diag("resume", "face data partial ({}/{} scenes) \u2014 re-running detect_faces for {}",
                 f, s, path);
    // Set before the rerun, so the stage stays pending if the face phase fails.
    set_import_stage(video, ImportStage::Faces, StepStatus::pending());
    base::diag("resume", "scenes cached, running faces phase: {}", path);
    return finish_with_faces(video, std::move(cached->scenes), cached->duration, progress, cancel);
  }

  auto probe = probe_video_stream(video);
  base::Result<std::vector<Scene>> scenes =
      probe.ok() ? run_scene_detection(video, *probe, cancel,
                                       [&progress](double f) {
                                         progress.send(AnalysisProgress{AnalysisPhase::Scenes, f});
                                       })
                 : base::Result<std::vector<Scene>>(probe.error());
  if (!scenes.ok()) {
    base::diag("resume", "scenes err for {}: {}", path, scenes.error().chain());
    return scenes.error().wrap("scene detection");
  }
  // A failure here is only logged, because the final report carries the same scenes. When it
  // succeeds, a later resume can skip scene detection even if the face phase below fails.
  if (auto saved = save_scenes_partial(video, *scenes, probe->duration_secs, &cancel); !saved.ok())
    base::diag("resume", "save_scenes_partial err for {}: {}", path, saved.error().chain());
  auto finished = finish_with_faces(video, std::move(*scenes), probe->duration_secs, progress, cancel);
  if (finished.ok()) base::diag("resume", "scenes+faces done: {}", path);
  return finished;
}

}  // namespace tv

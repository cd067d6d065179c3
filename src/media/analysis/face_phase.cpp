#include "media/analysis/face_phase.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <system_error>

#include "app/tools.h"
#include "base/cpus.h"
#include "base/log.h"
#include "base/process.h"
#include "base/thread_pool.h"
#include "media/analysis/face_detector.h"
#include "media/analysis/frame_seeker.h"
#include "media/analysis/scene_files.h"
#include "media/analysis/still_frame.h"
#include "media/analysis/video_probe.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCheckpointEvery = 25;

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec));
}

// One decoding thread: a frame or two after a seek gains nothing from more,
// and frame threads would first decode as many frames as there are threads
// (about half of each run's time). Several runs go at once instead.
std::vector<std::string> gray_frame_args(const fs::path& video, const std::string& seek) {
  return {"-hide_banner", "-loglevel", "error", "-ss",      seek,       "-threads", "1",
          "-i",           video.string(),       "-frames:v", "1",       "-f",       "rawvideo",
          "-pix_fmt",     "gray",     "-an",    "-sn",      "-dn",      "pipe:1"};
}

// The thumbnail as a second output of the same run: one seek and one decode
// serve both, which halves the cost of a first face phase.
void add_thumb_output(std::vector<std::string>& args, const fs::path& temp) {
  args.insert(args.end(), {"-frames:v", "1", "-vf", "scale=-2:360", "-c:v", "libwebp", "-quality",
                           "70", "-an", "-sn", "-dn", "-y", temp.string()});
}

SceneReport checkpoint_report(const std::vector<Scene>& scenes,
                              const std::vector<std::optional<Face>>& found, double duration,
                              std::uint32_t width, std::uint32_t height) {
  SceneReport report{kSceneSchemaVersion, duration, width, height, scenes};
  for (std::size_t k = 0; k < found.size(); ++k) report.scenes[k].face = found[k];
  return report;
}

}  // namespace

base::Result<std::string> extract_gray_frame(const fs::path& video, double secs,
                                             std::uint32_t width, std::uint32_t height,
                                             const fs::path* thumb, bool* thumb_made) {
  if (thumb_made) *thumb_made = false;
  base::RunOptions run;
  run.argv.push_back(resolve_tool(kFfmpegEnv, "ffmpeg").string());
  const auto args = gray_frame_args(video, seek_text(secs));
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  std::optional<fs::path> temp;
  if (thumb) {
    if (make_parent_dir(*thumb).ok()) temp = still_temp_path(*thumb);
    if (temp) add_thumb_output(run.argv, *temp);
  }
  run.capture_stderr = false;
  run.priority = base::WorkPriority::background;
  auto result = base::run(run);
  if (!result.ok()) return base::Error("could not launch ffmpeg", result.error());
  if (temp) {
    const bool made = result->success() && accept_still(*temp, *thumb);
    std::error_code ec;
    if (!made) fs::remove(*temp, ec);
    if (thumb_made) *thumb_made = made;
  }
  if (!result->success()) return base::Error("ffmpeg frame extract exited non-zero");
  const std::size_t expected = static_cast<std::size_t>(width) * height;
  if (result->out.size() < expected)
    return base::make_error("frame extract returned {} bytes, expected {}", result->out.size(),
                            expected);
  result->out.resize(expected);
  return std::move(result->out);
}

namespace {

// Scenes looked at together: each worker decodes with one thread and the
// scene pass before has ended, so half the cores (at most four) leave room
// for the rest of the program.
unsigned scene_workers(std::size_t scenes) {
  const unsigned half = std::max(1u, base::usable_cpus() / 2);
  return static_cast<unsigned>(std::min<std::size_t>({half, 4, scenes}));
}

// What one worker looks at scenes with: its own detector and, where this
// process decodes the file as the tool would, its own open of the file.
struct SceneLooker {
  FaceDetector detector;
  std::optional<FrameSeeker> seeker;
  bool seeker_tried = false;
};

// Lookers lent to the scene workers, one per worker at a time.
class LookerShelf {
 public:
  void put(SceneLooker l) {
    std::lock_guard lk(mu_);
    free_.push_back(std::move(l));
  }
  SceneLooker take() {
    std::lock_guard lk(mu_);
    SceneLooker l = std::move(free_.back());
    free_.pop_back();
    return l;
  }

 private:
  std::mutex mu_;
  std::vector<SceneLooker> free_;
};

// What one scene's run gave: its face, or why its frame could not be had.
using SceneOutcome = base::Result<std::optional<Face>>;

// A thumbnail the shared decode could not make: its own run says why.
void thumb_by_tool(const fs::path& video, const fs::path& thumb, std::size_t i, double t) {
  if (auto made = extract_scene_thumb(video, thumb, t); !made.ok())
    base::diag("thumb", "scene {}: {}", i, made.error().chain());
}

// The scene's frame from an ffmpeg run, with the thumbnail from the same run
// when it is missing.
base::Result<std::string> frame_by_tool(const fs::path& video, std::size_t i, double t,
                                        const VideoProbe& probe) {
  const fs::path thumb = scene_thumb_path(video, i);
  const bool wants_thumb = !file_exists(thumb);
  bool thumb_made = false;
  auto frame = extract_gray_frame(video, t, probe.width, probe.height,
                                  wants_thumb ? &thumb : nullptr, &thumb_made);
  // A failed shared run may be the thumbnail's fault alone.
  if (!frame.ok() && wants_thumb) frame = extract_gray_frame(video, t, probe.width, probe.height);
  if (wants_thumb && !thumb_made) thumb_by_tool(video, thumb, i, t);
  return frame;
}

// The scene's frame decoded here, with the thumbnail from the same frame when
// it is missing; nothing when the frame is the tool's to give.
std::optional<std::string> frame_by_seeker(FrameSeeker& seeker, const fs::path& video,
                                           std::size_t i, double t, const VideoProbe& probe) {
  const fs::path thumb = scene_thumb_path(video, i);
  const bool wants_thumb = !file_exists(thumb);
  bool thumb_made = false;
  auto frame = seeker.gray_at(t, probe.width, probe.height, wants_thumb ? &thumb : nullptr,
                              &thumb_made);
  if (!frame.ok()) {
    base::diag("face", "scene {} t={:.3f}: left to ffmpeg: {}", i, t, frame.error().chain());
    return std::nullopt;
  }
  if (wants_thumb && !thumb_made) thumb_by_tool(video, thumb, i, t);
  return std::move(*frame);
}

SceneOutcome look_at_scene(const fs::path& video, std::size_t i, double t, const VideoProbe& probe,
                           SceneFrameSource source, SceneLooker& looker) {
  if (source == SceneFrameSource::Decoded && !looker.seeker_tried) {
    looker.seeker_tried = true;
    auto opened = FrameSeeker::open(video);
    if (opened.ok())
      looker.seeker = std::move(*opened);
    else
      base::diag("face", "decoding here failed, ffmpeg runs instead: {}", opened.error().chain());
  }
  std::optional<std::string> decoded;
  if (looker.seeker) decoded = frame_by_seeker(*looker.seeker, video, i, t, probe);
  base::Result<std::string> frame =
      decoded ? base::Result<std::string>(std::move(*decoded)) : frame_by_tool(video, i, t, probe);
  if (!frame.ok()) return frame.error();
  return looker.detector.best_face(reinterpret_cast<const std::uint8_t*>(frame->data()),
                                   probe.width, probe.height);
}

}  // namespace

base::Result<SceneFaces> detect_faces_in_scenes(const fs::path& video,
                                                const std::vector<Scene>& scenes,
                                                const std::atomic<bool>& cancel,
                                                const ProgressFn& progress,
                                                SceneFrameSource source) {
  const unsigned workers = scene_workers(scenes.size());
  LookerShelf lookers;
  for (unsigned k = 0; k < std::max(1u, workers); ++k) {
    auto detector = FaceDetector::create();
    if (!detector.ok()) return detector.error();
    lookers.put(SceneLooker{std::move(*detector), std::nullopt, false});
  }
  auto probe = probe_video_stream(video);
  if (!probe.ok()) return probe.error();
  SceneFaces result;
  result.source_size = {probe->width, probe->height};
  if (scenes.empty()) return result;

  const auto stored = read_scene_report(video);
  const double duration = stored ? stored->duration : 0.0;
  const std::size_t count = scenes.size();
  // Scenes are looked at ahead by the workers and taken here in order, so
  // progress, checkpoints and a cancel fall between scenes as they would
  // one scene at a time. The pool is the last thing made: it ends first.
  base::ThreadPool pool(workers);
  // Nothing: the scene was not looked at, as a cancel came first.
  std::vector<std::future<std::optional<SceneOutcome>>> outcomes;
  outcomes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = scenes[i].start > 0 ? scenes[i].start : 0.0;
    outcomes.push_back(pool.submit([&, i, t]() -> std::optional<SceneOutcome> {
      if (cancel.load()) return std::nullopt;
      SceneLooker looker = lookers.take();
      SceneOutcome outcome = look_at_scene(video, i, t, *probe, source, looker);
      lookers.put(std::move(looker));
      return outcome;
    }));
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (cancel.load()) return base::Error("cancelled");
    std::optional<SceneOutcome> looked = outcomes[i].get();
    if (!looked) return base::Error("cancelled");
    SceneOutcome& outcome = *looked;
    if (!outcome.ok()) {
      const double t = scenes[i].start > 0 ? scenes[i].start : 0.0;
      base::diag("face", "scene {} t={:.3f}: {}", i, t, outcome.error().chain());
      result.faces.emplace_back();
    } else {
      result.faces.push_back(std::move(*outcome));
    }
    progress(static_cast<double>(i + 1) / static_cast<double>(count));

    if (i + 1 < count && (i + 1) % kCheckpointEvery == 0) {
      auto written = write_scene_report(
          video, checkpoint_report(scenes, result.faces, duration, probe->width, probe->height),
          &cancel);
      if (!written.ok()) base::diag("face", "checkpoint write err: {}", written.error().chain());
    }
  }
  progress(1.0);
  return result;
}

}  // namespace tv

// Scene and face phase benchmark. Makes (once, kept in the work folder) a
// 1920x1080 30 fps H.264 video whose picture is negated every other 15 s
// (a hard cut every 15 s, 40 scenes in 10 minutes), then measures:
//   - the scene phase against three ffmpeg commands run alone: the phase's
//     own command (what the phase adds around it), the scene filter on the
//     full-size picture (what the 180-pixel scaling costs or saves) and
//     decoding alone (the floor of any pass over the video); the four
//     alternated, each round starting one step later, median of the rounds
//     (three unless given);
//   - the face detector's frames per second on 1080p gray frames, one thread
//     and one detector per core;
//   - the face phase decoding its frames here against the same phase with an
//     ffmpeg run per scene, alternated, both from missing thumbnails: time,
//     CPU of this process and its children, the faces found and whether
//     each scene's frame is byte for byte the run's; and its
//     scenes per second against one frame extraction plus one detection per
//     scene done alone;
//   - peak memory of this process and of its children.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tools.h"
#include "base/process.h"
#include "media/analysis/face_detector.h"
#include "media/analysis/face_phase.h"
#include "media/analysis/frame_seeker.h"
#include "media/analysis/scene_detection.h"
#include "media/analysis/scene_files.h"
#include "media/analysis/video_probe.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// This process's CPU time and that of the children it has waited for.
double cpu_seconds() {
  auto secs = [](const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return secs(self) + secs(children);
}

std::size_t found_count(const std::vector<std::optional<tv::Face>>& faces) {
  return static_cast<std::size_t>(
      std::count_if(faces.begin(), faces.end(), [](const auto& f) { return f.has_value(); }));
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool run_quiet(std::vector<std::string> argv) {
  base::RunOptions opts;
  opts.argv = std::move(argv);
  opts.capture_stdout = false;
  auto run = base::run(opts);
  if (!run.ok() || !run->success()) {
    std::fprintf(stderr, "failed: %s\n", run.ok() ? run->err.c_str() : run.error().chain().c_str());
    return false;
  }
  return true;
}

fs::path make_video(const fs::path& dir, int minutes) {
  const fs::path out = dir / ("negated-" + std::to_string(minutes) + "min-1080p.mp4");
  if (fs::exists(out)) return out;
  std::fprintf(stderr, "making %s ...\n", out.c_str());
  const std::string src = "testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(minutes * 60);
  if (!run_quiet({tv::resolve_tool(tv::kFfmpegEnv, "ffmpeg").string(), "-v", "error", "-y", "-f",
                  "lavfi", "-i", src, "-vf", "negate=enable='lt(mod(t,30),15)'", "-c:v", "libx264",
                  "-preset", "veryfast", "-pix_fmt", "yuv420p", out.string()})) {
    std::exit(1);
  }
  return out;
}

double time_scene_phase(const fs::path& video, const tv::VideoProbe& probe, std::size_t& scenes) {
  std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  auto found = tv::run_scene_detection(video, probe, cancel, [](double) {});
  const double secs = seconds_since(start);
  if (!found.ok()) {
    std::fprintf(stderr, "scene phase failed: %s\n", found.error().chain().c_str());
    std::exit(1);
  }
  scenes = found->size();
  return secs;
}

// An ffmpeg command over the whole video with `filter` (none: decoding
// alone), its output read by nobody but the runner.
double time_ffmpeg_alone(const fs::path& video, const std::string& filter) {
  std::vector<std::string> argv = {tv::resolve_tool(tv::kFfmpegEnv, "ffmpeg").string(),
                                   "-hide_banner", "-loglevel", "info", "-threads", "0", "-i",
                                   video.string()};
  if (!filter.empty()) argv.insert(argv.end(), {"-vf", filter});
  argv.insert(argv.end(), {"-an", "-sn", "-dn", "-progress", "pipe:1", "-stats_period", "1", "-f",
                           "null", "-"});
  const auto start = Clock::now();
  run_quiet(argv);
  return seconds_since(start);
}

double detector_fps(const std::string& gray, std::uint32_t w, std::uint32_t h, unsigned threads,
                    int frames_each) {
  std::vector<std::thread> pool;
  const auto start = Clock::now();
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      auto detector = tv::FaceDetector::create();
      if (!detector.ok()) return;
      for (int i = 0; i < frames_each; ++i) {
        detector->best_face(reinterpret_cast<const std::uint8_t*>(gray.data()), w, h);
      }
    });
  }
  for (auto& t : pool) t.join();
  return threads * frames_each / seconds_since(start);
}

// How many scenes' frames decoded here are, byte for byte, those of a run
// per scene (`run_frames`, empty where the run failed).
std::size_t frames_equal_to_runs(const fs::path& video, const std::vector<tv::Scene>& scenes,
                                 const tv::VideoProbe& probe,
                                 const std::vector<std::string>& run_frames) {
  auto seeker = tv::FrameSeeker::open(video);
  if (!seeker.ok() || !seeker->has_value()) return 0;
  std::size_t same = 0;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    auto frame = (*seeker)->gray_at(scenes[i].start, probe.width, probe.height);
    if (frame.ok() && *frame == run_frames[i]) ++same;
  }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tv-bench-scenes";
  const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  fs::create_directories(work);
  const fs::path video = make_video(work, minutes);
  auto probe = tv::probe_video_stream(video);
  if (!probe.ok()) {
    std::fprintf(stderr, "probe: %s\n", probe.error().chain().c_str());
    return 1;
  }

  // The scene phase and its floors, alternated: each round starts one step
  // later, so none always meets a warmer cache or a quieter machine.
  // The phase's filter without its first step, the scaling.
  std::string full_size_filter = tv::scene_filter();
  full_size_filter.erase(0, full_size_filter.find(',') + 1);
  std::vector<double> ours, alone, full_size, decode;
  std::size_t scene_count = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int step = 0; step < 4; ++step) {
      switch ((round + step) % 4) {
        case 0:
          ours.push_back(time_scene_phase(video, *probe, scene_count));
          break;
        case 1:
          alone.push_back(time_ffmpeg_alone(video, tv::scene_filter()));
          break;
        case 2:
          full_size.push_back(time_ffmpeg_alone(video, full_size_filter));
          break;
        default:
          decode.push_back(time_ffmpeg_alone(video, ""));
      }
    }
  }
  const double scene_ratio = median(ours) / median(alone);

  // Detector on one 1080p gray frame of the video.
  auto gray = tv::extract_gray_frame(video, 7.0, probe->width, probe->height);
  if (!gray.ok()) {
    std::fprintf(stderr, "frame: %s\n", gray.error().chain().c_str());
    return 1;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const double fps_one = detector_fps(*gray, probe->width, probe->height, 1, 20);
  const double fps_all = detector_fps(*gray, probe->width, probe->height, cores, 20);

  // The face phase decoding here against the same phase with an ffmpeg run
  // per scene (what it did before), alternated, each from missing
  // thumbnails as on a first import; then the floor of the runs: one
  // extraction and one detection per scene, one at a time.
  std::atomic<bool> cancel{false};
  auto scenes = tv::run_scene_detection(video, *probe, cancel, [](double) {});
  if (!scenes.ok()) return 1;
  const fs::path thumbs = tv::scene_thumb_path(video, 0).parent_path();
  std::vector<double> decoded_secs, runs_secs, decoded_cpu, runs_cpu;
  std::vector<std::optional<tv::Face>> decoded_faces, runs_faces;
  for (int round = 0; round < rounds; ++round) {
    for (int step = 0; step < 2; ++step) {
      const bool decoded = (round + step) % 2 == 0;
      fs::remove_all(thumbs);
      const double cpu_before = cpu_seconds();
      const auto start = Clock::now();
      auto faces = tv::detect_faces_in_scenes(
          video, *scenes, cancel, [](double) {},
          decoded ? tv::SceneFrameSource::Decoded : tv::SceneFrameSource::ToolRuns);
      const double secs = seconds_since(start);
      if (!faces.ok()) {
        std::fprintf(stderr, "face phase: %s\n", faces.error().chain().c_str());
        return 1;
      }
      (decoded ? decoded_secs : runs_secs).push_back(secs);
      (decoded ? decoded_cpu : runs_cpu).push_back(cpu_seconds() - cpu_before);
      (decoded ? decoded_faces : runs_faces) = faces->faces;
    }
  }
  const double face_secs = median(decoded_secs);
  auto detector = tv::FaceDetector::create();
  std::vector<std::string> run_frames;
  auto start = Clock::now();
  for (const auto& scene : *scenes) {
    auto frame = tv::extract_gray_frame(video, scene.start, probe->width, probe->height);
    if (frame.ok()) {
      detector->best_face(reinterpret_cast<const std::uint8_t*>(frame->data()), probe->width,
                          probe->height);
    }
    run_frames.push_back(frame.ok() ? std::move(*frame) : std::string());
  }
  const double floor_secs = seconds_since(start);
  // No face in the test pattern to tell the two apart: the frames must match.
  const std::size_t same_frames = frames_equal_to_runs(video, *scenes, *probe, run_frames);
  const double n = static_cast<double>(scenes->size());

  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);

  std::printf("video: %d min 1920x1080 30 fps, %zu scenes found\n\n", minutes, scene_count);
  std::printf("| measure | ours | baseline | ratio | target |\n|---|---|---|---|---|\n");
  std::printf("| scene phase (s, median of %d) | %.2f | %.2f (its command alone) | %.3fx | <= 1.1x |\n",
              rounds, median(ours), median(alone), scene_ratio);
  std::printf("| scene phase (s, median of %d) | %.2f | %.2f (scene filter at full size) | %.3fx | |\n",
              rounds, median(ours), median(full_size), median(ours) / median(full_size));
  std::printf("| scene phase (s, median of %d) | %.2f | %.2f (decoding alone) | %.3fx | |\n",
              rounds, median(ours), median(decode), median(ours) / median(decode));
  std::printf("| scene + face phases (s) | %.2f | %.2f (scene phase alone) | %.3fx | <= 1.3x |\n",
              median(ours) + face_secs, median(ours), (median(ours) + face_secs) / median(ours));
  const double runs_secs_median = median(runs_secs);
  std::printf("| scene + face phases, a run per scene (s) | %.2f | %.2f (scene phase alone) | %.3fx | |\n",
              median(ours) + runs_secs_median, median(ours),
              (median(ours) + runs_secs_median) / median(ours));
  std::printf("| face phase (s, median of %d) | %.2f | %.2f (a run per scene) | %.3fx | |\n", rounds,
              face_secs, runs_secs_median, face_secs / runs_secs_median);
  std::printf("| face phase CPU, this process and children (s) | %.2f | %.2f (a run per scene) | %.3fx | |\n",
              median(decoded_cpu), median(runs_cpu), median(decoded_cpu) / median(runs_cpu));
  std::printf("| faces found | %zu | %zu (a run per scene) | %s | equal |\n",
              found_count(decoded_faces), found_count(runs_faces),
              decoded_faces == runs_faces ? "equal" : "DIFFERENT");
  std::printf("| scene frames decoded here, byte for byte | %zu | %zu (a run per scene) | | all |\n",
              same_frames, run_frames.size());
  std::printf("| face phase (scenes/s) | %.2f | %.2f (extract + detect alone) | %.3fx | >= 0.9x |\n",
              n / face_secs, n / floor_secs, floor_secs / face_secs);
  std::printf("| detector, 1080p gray (frames/s) | 1 thread: %.2f | %u threads: %.2f | | |\n", fps_one,
              cores, fps_all);
  std::printf("| peak memory (MiB) | this process: %.1f | largest child: %.1f | | |\n",
              self.ru_maxrss / 1024.0, children.ru_maxrss / 1024.0);
  return 0;
}

/*
 * Trims or crops a video by having ffmpeg write a temporary file beside it and renaming that over
 * the original. Each job checks its input, removes a leftover temporary, builds the arguments and
 * hands the result of run_job_ffmpeg to finish_job, the one place that replaces the video. While
 * ffmpeg runs, one thread collects its standard error, another turns its standard output into
 * progress messages, and the calling thread waits and polls the cancel flag.
 */
#include "render/trim_crop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "app/tools.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/line_splitter.h"
#include "base/unicode.h"
#include "media/scene_report.h"
#include "render/child_text.h"
#include "render/media_probe.h"
#include "render/os_error.h"
#include "render/step_runner.h"
#include "render/x264_output.h"

namespace tv::render {

namespace fs = std::filesystem;

// "/v/clip.mp4" with kind "trim" gives "/v/.clip.trim-tmp.mp4". Staying in the video's directory
// lets a plain rename put the result in place, and keeping the extension matters because ffmpeg
// picks the container from it. The name is the same on each run, so two jobs of one kind on one
// video must not overlap.
std::optional<fs::path> job_temp_path(const fs::path& video, std::string_view kind) {
  if (!video.has_parent_path()) return std::nullopt;
  std::string stem = video.stem().string();
  std::string ext = video.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // ffmpeg gets the path through lossy_utf8, which would change invalid bytes. With a valid file
  // name, what ffmpeg writes and what is later probed and renamed have the same name.
  if (stem.empty() || !base::text::is_valid_utf8(stem)) stem = "video";
  if (ext.empty() || !base::text::is_valid_utf8(ext)) ext = "mp4";
  return video.parent_path() / fmt::format(".{}.{}-tmp.{}", stem, kind, ext);
}

// In a 1920x1080 frame, x 0.333, y 0.1, w 0.5 and h 0.9 give left 639, made even as 638, top 108,
// width 960 and height 972: "crop=960:972:638:108".
base::Result<std::string> crop_rect_filter(float x, float y, float w, float h, std::uint32_t sw,
                                           std::uint32_t sh) {
  if (sw < 2 || sh < 2)
    return base::make_error("video is too small to crop ({}x{}): each side needs 2 pixels", sw, sh);
  // NaN is caught first, since clamp lets it through and converting it to an integer is undefined.
  // The clamp then bounds the result by the frame's size.
  auto scaled = [](float v, std::uint32_t size) -> std::int64_t {
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(
        std::round(std::clamp(v, 0.0f, 1.0f) * static_cast<float>(size)));
  };
  const std::int64_t W = sw, H = sh;
  // The limit W - 2 leaves room for the smallest width: x = 1 in a 1920 frame gives left 1918, not
  // 1920.
  std::int64_t left = std::clamp<std::int64_t>(scaled(x, sw) & ~std::int64_t{1}, 0, W - 2);
  std::int64_t top = std::clamp<std::int64_t>(scaled(y, sh) & ~std::int64_t{1}, 0, H - 2);
  std::int64_t width = scaled(w, sw) & ~std::int64_t{1};
  std::int64_t height = scaled(h, sh) & ~std::int64_t{1};
  // The width is even by now, so this catches 0 and 2 and makes both 2; a crop of no width can't
  // come out.
  if (width < 3) width = 2;
  if (height < 3) height = 2;
  // A rectangle that runs over the edge keeps its corner and loses size: left 1600 with width 960
  // in a 1920 frame becomes width 320.
  if (left + width > W) width = (W - left) & ~std::int64_t{1};
  if (top + height > H) height = (H - top) & ~std::int64_t{1};
  return fmt::format("crop={}:{}:{}:{}", width, height, left, top);
}

// `total` is the expected length of the output and `elapsed` the time spent, both in seconds. With
// total 10, elapsed 2 and "out_time_us=2500000", done is 2.5, the percentage 25 and the estimate
// 10 * 2 / 2.5 - 2 = 6 seconds.
std::optional<JobProgress> parse_progress_line(std::string_view line, double total,
                                               double elapsed) {
  const std::string_view trimmed = base::text::trim(line);
  // This says only that ffmpeg sent its last report. Whether the job succeeded is settled later by
  // the exit status and the output check.
  if (trimmed == "progress=end") return JobProgress{100.0f, true, 0.0f};
  constexpr std::string_view kKey = "out_time_us=";
  if (line.substr(0, kKey.size()) != kKey) return std::nullopt;
  auto us = base::parse_int(base::text::trim(line.substr(kKey.size())));
  if (!us) {
    // An explicit "+" is a sign the parser may not take.
    std::string_view rest = base::text::trim(line.substr(kKey.size()));
    if (rest.size() > 1 && rest[0] == '+') us = base::parse_int(rest.substr(1));
    if (!us) return std::nullopt;
  }
  const double done = static_cast<double>(*us) / 1'000'000.0;
  JobProgress p;
  // Without a positive total there is nothing to divide by, so the message goes out at 0 percent
  // and with no estimate.
  if (total > 0) {
    p.percent = static_cast<float>(std::clamp(done / total * 100.0, 0.0, 100.0));
    // The first half second of output says little about the speed, and skipping it also keeps the
    // division away from zero.
    if (done > 0.5) {
      // The total is the probed duration, which a damaged file can make absurd:
      // an estimate past any float is no estimate.
      const double eta = std::max(total * elapsed / done - elapsed, 0.0);
      if (eta <= std::numeric_limits<float>::max()) {
        p.has_eta = true;
        p.eta_secs = static_cast<float>(eta);
      }
    }
  }
  return p;
}

// "-progress pipe:1" feeds the reader thread, while "-loglevel error" and "-nostats" keep standard
// error down to text fit for a failure message. "-y" stops ffmpeg from asking before it
// overwrites.
std::vector<std::string> crop_arguments(const fs::path& video, const std::string& filter,
                                        const fs::path& tmp) {
  std::vector<std::string> args = {
      "-hide_banner", "-loglevel", "error",
      "-y",           "-progress", "pipe:1",
      "-nostats",     "-i",        base::text::lossy_utf8(video.string()),
      "-vf",          filter};
  const auto enc = x264_output_arguments({.preset = "fast", .threads = 4, .copy_audio = true});
  args.insert(args.end(), enc.begin(), enc.end());
  args.push_back(base::text::lossy_utf8(tmp.string()));
  return args;
}

namespace {

// Runs on its own thread until the pipe ends, with its own share of the channel. A null `progress`
// is allowed: the lines are still read, so ffmpeg can't stall on a full pipe.
void read_ffmpeg_progress(double total, std::int64_t started_ms, JobProgressSender progress,
                          base::UniqueFd pipe) {
  base::for_each_line(pipe, {}, [&](std::string_view line) {
    const double elapsed = static_cast<double>(base::clock().mono_ms() - started_ms) / 1000.0;
    if (auto p = parse_progress_line(line, total, elapsed); p && progress) progress->send(*p);
  });
}

// Runs ffmpeg with progress on stdout; errors carry the job's words.
base::Status run_job_ffmpeg(const std::vector<std::string>& args, std::string_view kind,
                            double total, const JobProgressSender& progress,
                            const std::atomic<bool>* cancel) {
  std::vector<std::string> argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = base::Subprocess::start(
      {.argv = argv,
       .pipe_stdin = false,
       .pipe_stdout = true,
       .pipe_stderr = true,
       .priority = base::WorkPriority::background});
  if (!child.ok()) return os_error(fmt::format("spawn ffmpeg {}", kind), child.error());
  // Taken after the start succeeded, so the estimate counts only the time ffmpeg has been running.
  const std::int64_t started = base::clock().mono_ms();
  auto text = std::make_shared<StepText>();
  // Two pipes need two readers: draining one to its end first could leave ffmpeg blocked on the
  // other.
  std::thread collector(collect_step_stderr, child->take_stderr(), text);
  std::thread reader(read_ffmpeg_progress, total, started, progress, child->take_stdout());
  auto ended = wait_for_step(*child, cancel);
  // Both threads are joined before any return. That makes the error text complete, and no progress
  // is sent after this function is left, so the caller may then close the channel.
  collector.join();
  reader.join();
  if (!ended.ok()) return os_error(fmt::format("wait ffmpeg {}", kind), ended.error());
  if (!ended->has_value()) return base::make_error("{} cancelled", kind);
  const base::RunResult& status = **ended;
  if (!status.success())
    return base::make_error("ffmpeg {} failed (exit {}): {}", kind, exit_text(status),
                            std::string(base::text::trim(text->snapshot())));
  return base::ok_status();
}

// ffmpeg can exit 0 having written nothing usable (an empty window, a full
// disk, a stand-in program); renaming that over the video would destroy it.
base::Status check_job_output(const fs::path& tmp, std::string_view kind) {
  // With the error code, a missing file becomes a job error here instead of an exception.
  std::error_code ec;
  const auto size = fs::file_size(tmp, ec);
  if (ec || size == 0) return base::make_error("ffmpeg {} wrote no output", kind);
  const auto facts = probe_media(tmp);
  // Written as a negated comparison so that a NaN duration is refused along with zero and negative
  // ones.
  if (!facts || !(facts->duration_secs > 0))
    return base::make_error("ffmpeg {} output has no duration", kind);
  return base::ok_status();
}

base::Status replace_video(const fs::path& tmp, const fs::path& video) {
  std::error_code ec;
  // On POSIX systems the rename swaps the name in one step, so a reader of the path finds either
  // the old video or the finished new one.
  fs::rename(tmp, video, ec);
  if (ec)
    return os_error(fmt::format("rename {} \u2192 {}", tmp.string(), video.string()), ec.value());
  return base::ok_status();
}

// The job's last steps: the video is replaced only by a checked output and
// only while nobody cancelled the job; otherwise the hidden temporary goes.
base::Status finish_job(base::Status ran, const fs::path& tmp, const fs::path& video,
                        std::string_view kind, const std::atomic<bool>* cancel) {
  // Each step runs only while `st` is still ok, so the first error is the one reported.
  base::Status st = std::move(ran);
  if (st.ok()) st = check_job_output(tmp, kind);
  // The flag is read again because a cancel can arrive after ffmpeg has ended, while the output is
  // being probed.
  if (st.ok() && cancel && cancel->load()) st = base::make_error("{} cancelled", kind);
  if (st.ok()) st = replace_video(tmp, video);
  if (st.ok()) return st;
  std::error_code ec;
  // The result is ignored, since there may be no file to remove, for example when ffmpeg never
  // started.
  fs::remove(tmp, ec);
  return st.error().wrap(fmt::format("{} \u2192 {}", kind, tmp.string()));
}

}  // namespace

base::Status run_trim_video_job(const fs::path& video, double start, double end,
                                const JobProgressSender& progress,
                                const std::atomic<bool>* cancel) {
  // The negated comparison refuses an empty window as well as a reversed one, before anything on
  // disk is touched.
  if (std::isnan(start) || std::isnan(end) || !(end > start))
    return base::make_error("trim window must be positive (got {:.3f}..{:.3f})", start, end);
  auto tmp = job_temp_path(video, "trim");
  if (!tmp) return base::Error("video has no parent dir");
  std::error_code ec;
  // Clears what an interrupted earlier run may have left, so a file found after this run was
  // written by it.
  fs::remove(*tmp, ec);
  // "-ss" stands before "-i" and so seeks in the input, and "-t" takes a length, not an end time:
  // 12.5 to 20 becomes "-ss 12.500" and "-t 7.500". As the streams are copied, the picture can
  // only start cleanly at a keyframe. "make_zero" shifts the timestamps so that the output starts
  // at zero.
  const std::vector<std::string> args = {"-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-progress",
                                         "pipe:1",
                                         "-nostats",
                                         "-ss",
                                         fmt::format("{:.3f}", start),
                                         "-i",
                                         base::text::lossy_utf8(video.string()),
                                         "-t",
                                         fmt::format("{:.3f}", end - start),
                                         "-c",
                                         "copy",
                                         "-avoid_negative_ts",
                                         "make_zero",
                                         "-movflags",
                                         "+faststart",
                                         base::text::lossy_utf8(tmp->string())};
  // The window's length is the progress total, because ffmpeg reports the time of the output, not
  // the position in the source.
  return finish_job(run_job_ffmpeg(args, "trim", end - start, progress, cancel), *tmp, video,
                    "trim", cancel);
}

base::Status run_crop_video_job(const fs::path& video, float x, float y, float w, float h,
                                const JobProgressSender& progress,
                                const std::atomic<bool>* cancel) {
  // Without a scene report the file itself gives its size and length; a
  // fixed 1920 × 1080 would crop any other video in the wrong place.
  std::uint32_t sw = 1920, sh = 1080;
  // Stays 0 when neither the report nor the probe gives a length; the crop still runs, but its
  // progress stays at 0 percent until the end message.
  double duration = 0.0;
  if (auto report = read_scene_report(video);
      report && report->source_width > 0 && report->source_height > 0) {
    sw = report->source_width;
    sh = report->source_height;
    duration = report->duration;
  } else if (auto facts = probe_media(video)) {
    sw = facts->width;
    sh = facts->height;
    duration = facts->duration_secs;
  }
  // Built before the temporary is touched, so a frame too small to crop fails with the disk
  // unchanged.
  auto filter = crop_rect_filter(x, y, w, h, sw, sh);
  if (!filter.ok()) return filter.error();
  auto tmp = job_temp_path(video, "crop");
  if (!tmp) return base::Error("video has no parent dir");
  std::error_code ec;
  fs::remove(*tmp, ec);
  const std::vector<std::string> args = crop_arguments(video, *filter, *tmp);
  return finish_job(run_job_ffmpeg(args, "crop", duration, progress, cancel), *tmp, video,
                    "crop", cancel);
}

}  // namespace tv::render

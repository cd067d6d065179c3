#pragma once
// Trim and crop of a library video in place: one ffmpeg child writes a hidden
// temporary file beside the video, which then replaces it under its own name.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/error.h"

namespace tv::render {

struct JobProgress {
  float percent = 0.0f;  // 0..100
  bool has_eta = false;
  float eta_secs = 0.0f;  // only with has_eta

  bool operator==(const JobProgress&) const = default;
};

using JobProgressSender = std::shared_ptr<base::Channel<JobProgress>>;

// Cuts the video to [start, end) seconds without re-encoding.
base::Status run_trim_video_job(const std::filesystem::path& video, double start_secs,
                                double end_secs, const JobProgressSender& progress);

// Crops the picture to the rectangle (fractions of the frame) and re-encodes.
base::Status run_crop_video_job(const std::filesystem::path& video, float x, float y, float w,
                                float h, const JobProgressSender& progress);

// ------------------------------------------------------------ the pieces

// ".{stem}.{kind}-tmp.{ext}" beside the video ("video" / "mp4" when missing).
std::optional<std::filesystem::path> job_temp_path(const std::filesystem::path& video,
                                                   std::string_view kind);

// "crop=W:H:L:T" with even sizes and edges inside the frame. Fails for a frame
// under 2 pixels on a side.
base::Result<std::string> crop_rect_filter(float x, float y, float w, float h,
                                           std::uint32_t frame_width, std::uint32_t frame_height);

// The crop job's ffmpeg arguments (without the program): `video` through the
// crop `filter` into `tmp`, progress on standard output, the sound copied.
std::vector<std::string> crop_arguments(const std::filesystem::path& video,
                                        const std::string& filter,
                                        const std::filesystem::path& tmp);

// One line of ffmpeg's "-progress" output as a message, if it is one.
std::optional<JobProgress> parse_progress_line(std::string_view line, double total_secs,
                                               double elapsed_secs);

}  // namespace tv::render

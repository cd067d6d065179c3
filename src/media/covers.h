#pragma once
// Cover images of videos, beside the video file: "<stem>-cover.webp", or the
// JPEG fallback "<stem>-cover.jpg" when no WebP could be made. Every writer
// puts a finished picture in place in one rename, so a failed attempt never
// costs the video the cover it had.

#include <filesystem>
#include <optional>

#include "base/error.h"

namespace tv {

// "<stem>-cover.webp" in the video's folder (a bare name without a folder).
std::filesystem::path video_cover_path(const std::filesystem::path& video);

// The WebP cover, else the JPEG one, when it holds a picture of its kind
// (a file of a few junk bytes does not count). Prints and creates nothing.
std::optional<std::filesystem::path> cover_existing_for(const std::filesystem::path& video);

// The frame at 10 s, else 0.5 s, else the first, 480 px high, as WebP into
// `out`; failing all three, the same as JPEG into "<out stem>.jpg".
// Errors: "mkdir {dir}", "could not launch ffmpeg", "could not launch ffmpeg
// (jpg)", "cover output has no parent", "ffmpeg cover extract failed (tried
// libwebp + mjpeg)".
base::Status extract_video_cover(const std::filesystem::path& video,
                                 const std::filesystem::path& out);

// A picture the user chose, scaled to 480 px high into `out` (encoder by its
// extension). Errors: "mkdir {dir}", "could not launch ffmpeg", "ffmpeg cover
// import failed".
base::Status import_cover_image(const std::filesystem::path& picture,
                                const std::filesystem::path& out);

// The frame at `secs` (clamped to 0) as the WebP cover; with `reset`, the
// default extraction instead. Errors: "mkdir {dir}", "could not launch
// ffmpeg", "ffmpeg cover-at extract failed", or those of the default one.
base::Status extract_cover_at_time(const std::filesystem::path& video,
                                   const std::filesystem::path& out, double secs, bool reset);

}  // namespace tv

#pragma once
// Still frames taken with one ffmpeg child each (covers, scene thumbnails):
// the seek text every such run uses, the image check that tells a real
// picture from the few junk bytes ffmpeg can leave after a seek past the end,
// and the run that only ever puts an accepted picture in place.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tv {

enum class StillImageKind { Webp, Jpeg };

// A seek time as ffmpeg receives it: clamped to at least 0 (not-a-number
// too) and written with exactly six decimals ("12.500000").
std::string seek_text(double secs);

// The kind of picture the file's first bytes announce (WebP: "RIFF" then
// "WEBP" at byte 8; JPEG: FF D8 FF), or nothing for an empty, unreadable or
// other file.
std::optional<StillImageKind> sniff_still_image(const std::filesystem::path& file);

// The kind a still's file name promises: ".jpg"/".jpeg" JPEG, else WebP.
StillImageKind still_kind_for(const std::filesystem::path& file);

// A hidden temporary beside `out` with the same extension, for a writer that
// puts `out` in place only once it holds an accepted picture.
std::filesystem::path still_temp_path(const std::filesystem::path& out);

// Moves `temp` over `out` when it holds a picture of the kind `out`'s name
// promises; otherwise removes it. True when `out` was replaced.
bool accept_still(const std::filesystem::path& temp, const std::filesystem::path& out);

// Runs ffmpeg with `args` followed by a hidden temporary beside `out` (same
// extension, so ffmpeg picks the same muxer) and moves the temporary over
// `out` only when ffmpeg exited 0 and left a picture of the kind `out`'s name
// promises. Otherwise the temporary goes and `out` keeps what it held.
// Result: true when `out` was replaced, false when the run was not accepted
// (with ffmpeg's last error line, if any, in `why`); an error only when
// ffmpeg could not be started.
base::Result<bool> run_still_ffmpeg(const std::vector<std::string>& args,
                                    const std::filesystem::path& out, std::string* why = nullptr);

// Creates the folder that will hold `file` (nothing to do for a bare name).
// Error "mkdir {folder}" with the system's cause.
base::Status make_parent_dir(const std::filesystem::path& file);

}  // namespace tv

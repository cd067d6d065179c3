#pragma once
// Which ffmpeg or yt-dlp executable to run.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace tv {

inline constexpr std::string_view kFfmpegEnv = "TESSARVOLDE_FFMPEG";
inline constexpr std::string_view kYtDlpEnv = "TESSARVOLDE_YT_DLP";

// "dependencies" in the application-support folder (created when possible),
// or nothing when that folder cannot be resolved.
std::optional<std::filesystem::path> dependencies_dir();

// The environment variable's value when set, valid UTF-8 and not empty; else
// the tool beside the running executable; else the tool in `dependencies`;
// else the bare name for a search-path lookup. Never fails and never checks
// that the result runs.
std::filesystem::path resolve_tool(std::string_view env_var, std::string_view tool);

// Where a missing yt-dlp is downloaded from: the project's latest Linux build.
std::string_view yt_dlp_release_url();

// A yt-dlp that exists: the one resolve_tool finds when it names an existing
// path, else a fresh download into `dependencies` (written as yt-dlp.partial,
// made executable, then renamed). A bare name never counts as present: the
// search path's copy is not ours to rely on. Blocks for the download; one
// download at a time per process, and a call that waited on another's
// download returns that copy. Never call it on the loop thread.
base::Result<std::filesystem::path> ensure_yt_dlp();
// The same with the download address given (tests use a loopback server).
// When the download fails, the first executable yt-dlp of the search path
// (the system's package) is returned instead of the failure, so link imports
// still work without network.
base::Result<std::filesystem::path> ensure_yt_dlp_from(std::string_view url);
// The download alone, with its failures.
base::Result<std::filesystem::path> download_yt_dlp(std::string_view url);

}  // namespace tv

#pragma once
// Which ffmpeg or yt-dlp executable to run.

#include <filesystem>
#include <optional>
#include <string_view>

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

}  // namespace tv

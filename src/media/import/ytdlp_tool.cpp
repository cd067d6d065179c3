/*
 * Resolves the configured yt-dlp and returns the path find_program gives for it, or an error; it
 * fetches nothing itself.
 */
#include "media/import/ytdlp_tool.h"

#include "app/tools.h"
#include "base/process.h"

namespace tv {

base::Result<std::filesystem::path> ensure_yt_dlp() {
  const std::filesystem::path tool = resolve_tool(kYtDlpEnv, "yt-dlp");
  if (auto found = base::find_program(tool.string())) return std::filesystem::path(*found);
  return base::Error("yt-dlp not found");
}

}  // namespace tv

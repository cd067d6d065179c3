#include "app/tools.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "app/workspaces.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"

// Fixed at build time; a packager may point it at a mirror.
#ifndef TV_YT_DLP_RELEASE_URL
#define TV_YT_DLP_RELEASE_URL \
  "https://github.com/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux"
#endif

namespace tv {

namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec));
}

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

// Two first calls must not write the same partial file at once; the second
// waits and then finds the first one's copy.
std::mutex g_yt_dlp_download;

// The path resolve_tool gave, when it names a file that is there. A bare
// name would be tested against the working directory while the child runs
// the search path's copy, so it never counts.
// A variable naming a missing file falls back to our own download, so that
// it is not fetched again on every call.
std::optional<fs::path> present_yt_dlp() {
  const fs::path p = resolve_tool(kYtDlpEnv, "yt-dlp");
  if (p.has_parent_path() && path_exists(p)) return p;
  if (auto deps = dependencies_dir(); deps && path_exists(*deps / "yt-dlp")) return *deps / "yt-dlp";
  return std::nullopt;
}

// The first executable `yt-dlp` of the search path (the system package's).
std::optional<fs::path> yt_dlp_on_search_path() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty or relative entry names the working directory: not a copy to trust.
    if (dir.empty() || dir.front() != '/') continue;
    const fs::path candidate = fs::path(dir) / "yt-dlp";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// Without network the download cannot happen; the system's own yt-dlp (the
// distribution's package) still imports links, only perhaps an older release.
base::Result<fs::path> or_system_yt_dlp(base::Result<fs::path> downloaded) {
  if (downloaded.ok()) return downloaded;
  if (auto system = yt_dlp_on_search_path()) {
    base::diag("yt-dlp", "download failed ({}); using {}", downloaded.error().chain(),
               system->string());
    return *system;
  }
  return downloaded;
}

}  // namespace

std::optional<fs::path> dependencies_dir() {
  auto root = app_support_dir();
  if (!root.ok()) return std::nullopt;
  fs::path dir = *root / "dependencies";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

fs::path resolve_tool(std::string_view env_var, std::string_view tool) {
  if (const char* value = std::getenv(std::string(env_var).c_str());
      value && *value && base::text::is_valid_utf8(value))
    return fs::path(value);
  if (auto dir = executable_dir(); dir && path_exists(*dir / tool)) return *dir / tool;
  if (auto dir = dependencies_dir(); dir && path_exists(*dir / tool)) return *dir / tool;
  return fs::path(tool);
}

std::string_view yt_dlp_release_url() {
  return TV_YT_DLP_RELEASE_URL;
}

base::Result<fs::path> ensure_yt_dlp() {
  return ensure_yt_dlp_from(yt_dlp_release_url());
}

base::Result<fs::path> ensure_yt_dlp_from(std::string_view url) {
  return or_system_yt_dlp(download_yt_dlp(url));
}

base::Result<fs::path> download_yt_dlp(std::string_view url) {
  if (auto present = present_yt_dlp()) return *present;
  std::lock_guard lock(g_yt_dlp_download);
  if (auto present = present_yt_dlp()) return *present;

  auto deps = dependencies_dir();
  if (!deps) return base::Error("no app-support dependencies dir");
  const fs::path target = *deps / "yt-dlp";
  const fs::path partial = *deps / "yt-dlp.partial";
  base::diag("yt-dlp", "downloading to {}", target.string());

  base::RunOptions fetch;
  fetch.argv = {"curl", "-fSL", "--retry", "3", "-o", partial.string(), std::string(url)};
  fetch.capture_stdout = false;
  fetch.capture_stderr = false;
  auto ran = base::run(fetch);
  if (!ran.ok()) return ran.error().wrap("could not launch curl");
  if (!ran->success()) {
    std::error_code ec;
    fs::remove(partial, ec);
    return base::Error("curl failed with status " +
                       (ran->exit_code ? std::to_string(*ran->exit_code) : ran->status_text()));
  }
  struct stat st {};
  if (::stat(partial.c_str(), &st) != 0)
    return base::Error::from_errno("stat " + partial.string(), errno);
  if (::chmod(partial.c_str(), 0755) != 0)
    return base::Error::from_errno("chmod +x " + partial.string(), errno);
  if (::rename(partial.c_str(), target.c_str()) != 0)
    return base::Error::from_errno("rename " + partial.string() + " -> " + target.string(), errno);
  return target;
}

}  // namespace tv

#pragma once
// Installing a newer release over the running install: download the archive
// the feed names, unpack and check it in a private work folder, then hand
// over to a detached swap script and end the process. The script waits for
// this process to end, puts the new tree in place by two renames and starts
// it; on any failure the old tree stays (or is put back) and is started.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// Work folders are "<temp>/tessarvolde-update-XXXXXX" (mkdtemp).
inline constexpr std::string_view kUpdateWorkPrefix = "tessarvolde-update-";
inline constexpr std::string_view kUpdateArchiveName = "Tessarvolde-linux.zip";
inline constexpr std::string_view kUpdateTreeName = "Tessarvolde.app";

struct SelfUpdateOptions {
  // The process the script waits for; 0: this one.
  pid_t wait_for_pid = 0;
  // How long the script waits for it to end: tries × interval.
  int wait_tries = 200;
  std::string wait_interval_secs = "0.2";
};

// Returns only on failure, with a short message; on success the process
// ends with status 0 once the swap script has started. Blocks for the whole
// download: callers run it on the blocking pool.
base::Error self_update(std::string_view download_url, const SelfUpdateOptions& options = {});

// True when `download_url` may be fetched for an update: https, or the feed's
// own origin (the backend, on loopback in development).
bool update_download_allowed(std::string_view download_url);

// Why a downloaded archive must not be unpacked (not a ZIP, an entry that is
// absolute, has "..", or is a symbolic link), or nothing when it is fine.
std::optional<std::string> archive_refusal(const std::filesystem::path& archive);

// Removes this user's work folders that a failed update left in `temp`.
void remove_stale_update_folders(const std::filesystem::path& temp);

// The text of the swap script (its arguments: pid, new tree, install root,
// tries, interval, work folder).
std::string_view swap_script_text();

}  // namespace tv

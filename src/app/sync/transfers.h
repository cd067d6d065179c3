#pragma once
// One file up to or down from a presigned address.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

struct UploadJob {
  std::string relpath;
  std::filesystem::path path;
  std::string url;
  std::map<std::string, std::string> headers;
};

// What was sent: the file as it was when opened. The caller records the
// file as synced only when its fingerprint is still this one afterwards.
struct UploadSent {
  std::uint64_t size = 0;
  std::string fingerprint;
};

// PUTs the file with a fixed Content-Length (its size when opened), fed on
// curl's standard input at the sync rate limit, counting progress into the
// sync status. Errors: "open <path>", "could not launch curl PUT",
// "file shrank during upload", "curl PUT failed: <curl's message>".
base::Result<UploadSent> curl_put_upload(const UploadJob& job);

// Decides, before a download starts and again just before it replaces the
// destination, whether it may: a local edit that was never uploaded must
// win, and a file deleted here must stay deleted.
using ReplaceCheck = std::function<bool(const std::filesystem::path& dest)>;

inline constexpr std::string_view kKeptLocalFile = "local file changed; kept it";

// The check of a download planned when the destination held the synced copy
// with fingerprint `planned`, or nothing at all (no fingerprint): it may
// replace exactly that. A copy removed or edited since, or a relpath
// tombstoned since, is left as it is now.
ReplaceCheck replaces_only(std::string relpath, std::optional<std::string> planned);

// Downloads into a unique hidden temporary beside `dest` and renames it over
// `dest` when `may_replace` allows, asked before the transfer and again just
// before the rename; downloads to one destination run one at a time. Folders
// it made for a file it did not land are removed again. Errors: "mkdir <folder>", "could not launch
// curl GET", "curl GET failed: <curl's message>", "local file changed; kept
// it", "rename <temporary> -> <dest>".
base::Status curl_download_file(const std::string& url, const std::filesystem::path& dest,
                                const ReplaceCheck& may_replace = {});

// The hidden temporaries of downloads (".<name>.<random>.tessarvolde-tmp").
bool is_download_temporary(std::string_view file_name);

// Removes the download temporaries below `root` that are not this process's
// downloads in progress: what a killed run left, including what its curl
// children, which outlive it, wrote after this run started.
std::size_t remove_download_temporaries(const std::filesystem::path& root);

}  // namespace tv

#pragma once
// One file up to or down from a presigned address.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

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

// Decides, just before a finished download replaces the destination,
// whether it may: a local edit that was never uploaded must win.
using ReplaceCheck = std::function<bool(const std::filesystem::path& dest)>;

// Downloads into a unique hidden temporary beside `dest` and renames it over
// `dest` when `may_replace` (checked last) allows; downloads to one
// destination run one at a time. Errors: "mkdir <folder>", "could not launch
// curl GET", "curl GET failed: <curl's message>", "local file changed; kept
// it", "rename <temporary> -> <dest>".
base::Status curl_download_file(const std::string& url, const std::filesystem::path& dest,
                                const ReplaceCheck& may_replace = {});

// The hidden temporaries of downloads (".<name>.<random>.tessarvolde-tmp").
bool is_download_temporary(std::string_view file_name);

// Removes the download temporaries below `root` that a killed run left.
// Call before any download of this run starts.
std::size_t remove_download_temporaries(const std::filesystem::path& root);

}  // namespace tv

#pragma once
// The PUT of a post's media file to a storage address the backend handed
// out. The address is untrusted: only http and https are followed, so an
// address naming a local file can never copy the user's file elsewhere.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/backend/signed_put.h"
#include "base/error.h"

namespace tv {

// The texts one client's upload speaks in.
struct MediaPutTexts {
  std::string launch_failed;  // "could not launch curl for upload"
  std::string failed_prefix;  // "upload failed: " followed by curl's message
  std::string refused;        // "upload to storage failed (HTTP {})."
};

// Where a file goes: the address and the headers handed out with it.
struct MediaUploadAddress {
  std::string url;
  SignedPutHeaders headers;
};

// Sends `file` with `content_type` to the address; only a 2xx status of the
// storage (0 when curl printed none) succeeds. A completed run marks the
// backend online; an unreachable one offline.
base::Status put_media_file(const std::filesystem::path& file, std::string_view content_type,
                            const MediaUploadAddress& to, const MediaPutTexts& texts);

}  // namespace tv

#pragma once
// The PUT of a post's media file to a storage address the backend handed
// out. The address is untrusted: only http and https are followed, so an
// address naming a local file can never copy the user's file elsewhere.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// The texts one client's upload speaks in.
struct MediaPutTexts {
  std::string launch_failed;  // "could not launch curl for upload"
  std::string failed_prefix;  // "upload failed: " followed by curl's message
};

// Sends `file` with `content_type` to `url`; the result is the storage's HTTP
// status (0 when curl printed none). A completed run marks the backend
// online; an unreachable one offline.
base::Result<std::uint16_t> put_media_file(const std::filesystem::path& file,
                                           std::string_view content_type, std::string_view url,
                                           const MediaPutTexts& texts);

}  // namespace tv

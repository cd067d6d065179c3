/*
 * Checks that a buffer can hold a four-byte-per-pixel picture.
 */
#include "native_player/present/frame_view.h"

namespace tv::player {

base::Status check_upload_size(std::size_t have, std::uint32_t width, std::uint32_t height) {
  // 1920 x 1080 needs 8294400 bytes.
  const std::size_t required = static_cast<std::size_t>(width) * 4 * height;
  if (have < required) return base::make_error("upload_bgra: buffer too small ({} < {})", have, required);
  return base::ok_status();
}

}  // namespace tv::player

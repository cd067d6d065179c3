#pragma once
// Where the present loop puts pictures: the GL view in the window, or a
// recording stand-in in tests.

#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"
#include "native_player/present/crop_state.h"

namespace tv::player {

class FrameView {
 public:
  virtual ~FrameView() = default;
  // Replaces the picture with `bgra` (width x 4 x height bytes at least;
  // extra bytes are ignored). A short buffer fails and keeps the last picture.
  virtual base::Status upload_bgra(std::span<const std::uint8_t> bgra) = 0;
  // Shows the uploaded picture.
  virtual base::Status present() = 0;
  virtual CropState& crop() = 0;
};

// "upload_bgra: buffer too small (n < required)" when the bytes cannot fill
// a width x height picture.
base::Status check_upload_size(std::size_t have, std::uint32_t width, std::uint32_t height);

}  // namespace tv::player

#pragma once
// What each output format means to a render: its key in file names and its
// frame size.

#include <cstdint>
#include <string_view>

#include "clips/export_format.h"

namespace tv::render {

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// "16x9", "9x16" or "1x1".
std::string_view format_key(ExportFormat f);
// 1920 × 1080, 1080 × 1920 or 1080 × 1080.
FrameSize output_size(ExportFormat f);

}  // namespace tv::render

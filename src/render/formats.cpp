/*
 * Two stateless lookups by export format; a format without its own case in them is treated as
 * 16x9.
 */
#include "render/formats.h"

namespace tv::render {

std::string_view format_key(ExportFormat f) {
  switch (f) {
    case ExportFormat::Vertical:
      return "9x16";
    case ExportFormat::Square:
      return "1x1";
    case ExportFormat::Horizontal:
      break;
  }
  // Horizontal lands here, as would a value outside the enum.
  return "16x9";
}

FrameSize output_size(ExportFormat f) {
  switch (f) {
    case ExportFormat::Vertical:
      return {1080, 1920};
    case ExportFormat::Square:
      return {1080, 1080};
    case ExportFormat::Horizontal:
      break;
  }
  return {1920, 1080};
}

}  // namespace tv::render

/*
 * Builds the widgets' SVG icons as shared text. Each accessor passes its shapes through one
 * wrapper that supplies the svg element and stroke settings, and keeps the result in a
 * function-local static, so the markup is formatted on the first call and later calls return the
 * same text.
 */
#include "ui/widgets/icons.h"

#include <string>

#include <fmt/format.h>

namespace tv::icons {
rx::SharedText stroked(int size, std::string_view stroke_width, std::string_view shapes) {
  return rx::share_text(fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{0}\" viewBox=\"0 0 24 24\" "
      "fill=\"none\" stroke=\"currentColor\" stroke-width=\"{1}\" stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\">{2}</svg>",
      size, stroke_width, shapes));
}

namespace {

rx::SharedText widget_icon(const char* shapes) {
  // Draws the 24-unit shapes at 16 px, so a stroke width of 2 comes out about 1.33 px wide.
  return stroked(16, "2", shapes);
}

}  // namespace

const rx::SharedText& pencil() {
  // C++ initialises a local static once even when threads race for the first call.
  static const rx::SharedText icon = widget_icon(
      "<path d=\"M12 20h9\"/>"
      "<path d=\"M16.5 3.5a2.121 2.121 0 1 1 3 3L7 19l-4 1 1-4 12.5-12.5z\"/>");
  return icon;
}

const rx::SharedText& copy() {
  static const rx::SharedText icon = widget_icon(
      "<rect x=\"8\" y=\"8\" width=\"14\" height=\"14\" rx=\"2\" ry=\"2\"/>"
      "<path d=\"M4 16c-1.1 0-2-.9-2-2V4c0-1.1.9-2 2-2h10c1.1 0 2 .9 2 2\"/>");
  return icon;
}

const rx::SharedText& check() {
  static const rx::SharedText icon = widget_icon("<polyline points=\"20 6 9 17 4 12\"/>");
  return icon;
}

const rx::SharedText& trash() {
  static const rx::SharedText icon = widget_icon(
      "<path d=\"M3 6h18\"/>"
      "<path d=\"M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6\"/>"
      "<path d=\"M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2\"/>"
      "<path d=\"M10 11v6\"/><path d=\"M14 11v6\"/>");
  return icon;
}

const rx::SharedText& music_note() {
  // Bypasses the 16 px helper: 48 px doubles the view box, so 1.6 units draw 3.2 px wide.
  static const rx::SharedText icon = stroked(
      48, "1.6", "<path d=\"M9 18V5l12-2v13\"/><circle cx=\"6\" cy=\"18\" r=\"3\"/><circle cx=\"18\" cy=\"16\" r=\"3\"/>");
  return icon;
}

}  // namespace tv::icons

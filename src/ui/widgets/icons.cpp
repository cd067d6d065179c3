#include "ui/widgets/icons.h"

#include <string>

namespace tv::icons {
namespace {

rx::SharedText stroked(const char* shapes) {
  return rx::share_text(std::string(
                            "<svg width=\"16\" height=\"16\" viewBox=\"0 0 24 24\" fill=\"none\" "
                            "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" "
                            "stroke-linejoin=\"round\">") +
                        shapes + "</svg>");
}

}  // namespace

const rx::SharedText& pencil() {
  static const rx::SharedText icon = stroked(
      "<path d=\"M12 20h9\"/>"
      "<path d=\"M16.5 3.5a2.121 2.121 0 1 1 3 3L7 19l-4 1 1-4 12.5-12.5z\"/>");
  return icon;
}

const rx::SharedText& copy() {
  static const rx::SharedText icon = stroked(
      "<rect x=\"8\" y=\"8\" width=\"14\" height=\"14\" rx=\"2\" ry=\"2\"/>"
      "<path d=\"M4 16c-1.1 0-2-.9-2-2V4c0-1.1.9-2 2-2h10c1.1 0 2 .9 2 2\"/>");
  return icon;
}

const rx::SharedText& check() {
  static const rx::SharedText icon = stroked("<polyline points=\"20 6 9 17 4 12\"/>");
  return icon;
}

}  // namespace tv::icons

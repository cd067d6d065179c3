/*
 * Builds the page's CSS from assets embedded in the program, with fonts and pictures inlined as
 * Base64 data URLs. global_stylesheet() joins the font rules, the picture rules and the sheets on
 * its first call. Function-local statics then keep the text, so later calls return the same
 * object.
 */
#include "ui/root/stylesheet.h"

#include <fmt/format.h>

#include "base/encoding.h"
#include "embedded/app_assets.h"
#include "embedded/style_pictures.h"
#include "ui/root/app.h"

namespace tv {

namespace {

struct FontFace {
  int weight;
  const char* file;
};
constexpr FontFace kFaces[] = {{400, "fonts/Inter-Regular.woff2"},
                               {500, "fonts/Inter-Medium.woff2"},
                               {700, "fonts/Inter-Bold.woff2"}};

}  // namespace

const std::string& font_face_text() {
  static const std::string text = [] {
    std::string out;
    // Doubled braces are fmt's escape for literal ones. A font that is not found leaves its rule
    // with an empty payload instead of failing.
    for (const FontFace& f : kFaces)
      out += fmt::format(
          "@font-face {{ font-family: '{}'; font-style: normal; font-weight: {}; font-display: "
          "swap; src: url(data:font/woff2;base64,{}) format('woff2'); }}\n",
          kUiFontFamily, f.weight,
          base::base64_encode(embedded::app_assets::find(f.file).value_or("")));
    return out;
  }();
  return text;
}

const std::string& picture_properties_text() {
  static const std::string text = fmt::format(
      "html {{ --sync-pulse: url(data:image/png;base64,{}); }}\n",
      base::base64_encode(embedded::style_pictures::find("sync-pulse.png").value_or("")));
  return text;
}

std::string_view stylesheet_sheets() {
  return embedded::app_assets::find("styles/app.css").value_or("");
}

const rx::SharedText& global_stylesheet() {
  static const rx::SharedText css =
      rx::share_text(font_face_text() + picture_properties_text() + std::string(stylesheet_sheets()));
  return css;
}

}  // namespace tv

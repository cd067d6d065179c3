/*
 * Assembles the overlay page as one string with its stylesheet and scripts inline, so it needs no
 * further files for them. The start-up text is inserted as it stands; the escaping happens
 * earlier, in the function that wraps the JSON.
 */
#include "render/overlay_page.h"

#include "render/page/overlay_assets.h"

namespace tv::render {

std::string_view overlay_stylesheet() {
  return page_assets::kOverlayCss;
}
std::string_view overlay_runtime_script() {
  return page_assets::kOverlayRuntimeJs;
}

std::string overlay_document(std::string_view startup) {
  std::string doc;
  // The extra 1024 bytes cover the fixed markup, so the appends need not reallocate.
  doc.reserve(overlay_stylesheet().size() + overlay_runtime_script().size() + startup.size() +
              1024);
  doc +=
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n<style>\n"
      ":root { color-scheme: light dark; }\n"
      "html, body { margin: 0; padding: 0; overflow: hidden; background-color: transparent; "
      "width: 100%; height: 100%; }\n";
  doc += overlay_stylesheet();
  doc += "</style>\n</head>\n<body>\n<div id=\"overlay-stage\"></div>\n<script>\n";
  // The runtime goes first because the script runs from top to bottom and the start-up text calls
  // into it.
  doc += overlay_runtime_script();
  doc += "\n";
  doc += startup;
  doc += "\n</script>\n</body>\n</html>\n";
  return doc;
}

std::string startup_script(std::string_view overlay_json) {
  std::string out = "window.overlaySetData(";
  for (char c : overlay_json) {
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  out += ");\nwindow.setCurrentMs(0);";
  return out;
}

}  // namespace tv::render

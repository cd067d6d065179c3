#pragma once
// The overlay page's stylesheet and runtime, embedded at build time from the
// files beside this header (generated into overlay_assets.cpp).

#include <string_view>

namespace tv::render::page_assets {

extern const std::string_view kOverlayCss;
extern const std::string_view kOverlayRuntimeJs;

}  // namespace tv::render::page_assets

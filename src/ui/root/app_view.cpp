/*
 * Maps a view number to its class suffix through a table and to a page title through a switch.
 */
#include "ui/root/app_view.h"

#include <array>

namespace tv {

namespace {
// Indexed by view number, so the order matters: entry 4 is "clips" (kVideoClips) while entry 7 is
// "all-clips" (kClips).
constexpr std::array<std::string_view, view::kLast + 1> kSuffixes = {
    "home",   "library", "transcript", "scenes", "clips",  "metadata",     "translation",
    "all-clips", "imports", "today",   "posts",  "queue",  "analytics",    "images",
    "audio",  "music-videos", "trailers", "product-teasers", "data-viz"};
}  // namespace

std::string_view app_view_suffix(AppView v) {
  return v <= view::kLast ? kSuffixes[v] : kSuffixes[view::kToday];
}

std::string_view coming_soon_title(AppView v) {
  switch (v) {
    case view::kMusicClips: return "Music clips";
    case view::kTrailers: return "Trailers";
    case view::kTeasers: return "Teasers";
    case view::kDataViz: return "Data viz";
    default: return {};
  }
}

}  // namespace tv

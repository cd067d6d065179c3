#pragma once
// The numbered main views of the window. The number is what the root's
// `current_view` cell holds; the suffix is the class the content area carries
// ("content pane-<suffix>"), which the stylesheet uses to show or hide the
// player column.

#include <cstdint>
#include <string_view>

namespace tv {

using AppView = std::uint8_t;

namespace view {
inline constexpr AppView kHome = 0;
inline constexpr AppView kVideos = 1;
inline constexpr AppView kTranscript = 2;
inline constexpr AppView kScenes = 3;
inline constexpr AppView kVideoClips = 4;
inline constexpr AppView kMetadata = 5;
inline constexpr AppView kTranslation = 6;
inline constexpr AppView kClips = 7;
inline constexpr AppView kImports = 8;
inline constexpr AppView kToday = 9;
inline constexpr AppView kPosts = 10;
inline constexpr AppView kUpcoming = 11;
inline constexpr AppView kAnalytics = 12;
inline constexpr AppView kImages = 13;
inline constexpr AppView kAudio = 14;
inline constexpr AppView kMusicClips = 15;
inline constexpr AppView kTrailers = 16;
inline constexpr AppView kTeasers = 17;
inline constexpr AppView kDataViz = 18;
inline constexpr AppView kLast = kDataViz;
}  // namespace view

// "home", "library", …, "data-viz"; "today" for a number past the last view,
// so a stray value still lands on a page that exists.
std::string_view app_view_suffix(AppView v);

// The page title of the views that have no screen yet ("Music clips",
// "Trailers", "Teasers", "Data viz"); empty for every other view.
std::string_view coming_soon_title(AppView v);

// Views of one open video: its transcript, scenes, clips, metadata and
// translation pages.
inline constexpr bool is_video_page(AppView v) {
  return v >= view::kTranscript && v <= view::kTranslation;
}

}  // namespace tv

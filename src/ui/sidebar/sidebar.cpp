/*
 * Assembles the sidebar's element tree out of the builders in sidebar_parts.h. The navigation rows
 * go into one list and the fixed parts around it into another, and both are filled in the order
 * they take in the column. A pill with nothing to show returns rx::nothing(), so no condition is
 * needed here.
 */
#include "ui/sidebar/sidebar.h"

#include <fmt/format.h>

#include "reactive/reactive.h"
#include "ui/sidebar/sidebar_parts.h"

namespace tv {

using rx::El;
using rx::el;
namespace v = sidebar_view;

El sidebar_pane(const SidebarInputs& in, SidebarState& state) {
  std::vector<El> rows;
  rows.reserve(16);
  rows.push_back(nav_item(in, v::kToday));
  rows.push_back(upcoming_item(in));
  rows.push_back(nav_item(in, v::kAnalytics));
  rows.push_back(sidebar_section("Projects"));
  for (std::uint8_t view : {v::kClips, v::kMusicClips, v::kTrailers, v::kTeasers, v::kDataViz})
    rows.push_back(nav_item(in, view));
  rows.push_back(sidebar_section("Library"));
  for (std::uint8_t view : {v::kVideos, v::kAudio, v::kImages}) rows.push_back(nav_item(in, view));
  rows.push_back(imports_pill(in, state));
  std::vector<El> children;
  children.reserve(5);
  children.push_back(workspace_header(in, state));
  // The rows scroll on their own in a window too short for them, so that the
  // footer below stays in sight.
  children.push_back(el("div").cls("sidebar-nav").children_list(std::move(rows)));
  children.push_back(update_pill(in, state));
  children.push_back(sidebar_footer(in, state));
  children.push_back(resize_handle(in, state));
  // Reading the width subscribes the render to it, so each width that watch_sidebar_resize sets
  // during a drag redraws the column.
  return el("div")
      .cls("sidebar")
      .style(fmt::format("width: {}px;", in.sidebar_width.read()))
      .children_list(std::move(children));
}

}  // namespace tv

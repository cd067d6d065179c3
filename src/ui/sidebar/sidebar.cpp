#include "ui/sidebar/sidebar.h"

#include <fmt/format.h>

#include "reactive/reactive.h"
#include "ui/sidebar/sidebar_parts.h"

namespace tv {

using rx::El;
using rx::el;
namespace v = sidebar_view;

El sidebar_pane(const SidebarInputs& in, SidebarState& state) {
  std::vector<El> children;
  children.reserve(20);
  children.push_back(workspace_header(in, state));
  children.push_back(nav_item(in, v::kToday));
  children.push_back(upcoming_item(in));
  children.push_back(nav_item(in, v::kAnalytics));
  children.push_back(sidebar_section("Projects"));
  for (std::uint8_t view : {v::kClips, v::kMusicClips, v::kTrailers, v::kTeasers, v::kDataViz})
    children.push_back(nav_item(in, view));
  children.push_back(sidebar_section("Library"));
  for (std::uint8_t view : {v::kVideos, v::kAudio, v::kImages}) children.push_back(nav_item(in, view));
  children.push_back(imports_pill(in, state));
  children.push_back(update_pill(in, state));
  children.push_back(sidebar_footer(in, state));
  children.push_back(resize_handle(in, state));
  return el("div")
      .cls("sidebar")
      .style(fmt::format("width: {}px;", in.sidebar_width.read()))
      .children_list(std::move(children));
}

}  // namespace tv

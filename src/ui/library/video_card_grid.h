#pragma once
// The Videos pane's sections: an optional header and a grid of cards, each
// with its cover, title, duration, star, selection checkbox, cloud badge and
// import rows. A click selects or opens; Shift extends the selection over the
// pane's sorted order. The grid keeps no state: the selection, its anchor,
// the open video and the view are root cells.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reactive/element.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/library/video_list.h"
#include "ui/root/root_cells.h"
#include "ui/widgets/import_steps.h"

namespace tv {

// The pane's sorted flat order, for ranges. One holder per root, refilled on
// every render, so a card's props stay equal while the card itself does not
// change and an unchanged card is not rendered again.
struct VisiblePaths {
  std::vector<std::string> paths;
};

// What every card of one render shares.
struct VideoGridContext {
  const RootCells* cells = nullptr;
  GridZoom zoom;
  std::shared_ptr<VisiblePaths> visible;
  PipelineProgress progress;
  bool online = true;  // read once per render
};

// The holder of the root whose cells these are.
std::shared_ptr<VisiblePaths> visible_paths_holder(const RootCells& cells);

// One `T` for each root, made on first use and kept while the process runs:
// what the library panes keep between renders beside the root's cells.
template <class T>
T& per_root_state(const RootCells& cells) {
  static std::mutex mu;
  static std::map<const RootCells*, std::unique_ptr<T>> held;
  std::lock_guard lk(mu);
  auto& slot = held[&cells];
  if (!slot) slot = std::make_unique<T>();
  return *slot;
}

rx::El video_section(const VideoSection& section, const VideoGridContext& grid);

// "1080 / 1920" when both sides are known and non-zero, else "16 / 9".
std::string video_aspect_text(const std::optional<std::pair<std::uint32_t, std::uint32_t>>& size);

// The cover picture, or "No cover".
rx::El video_cover(const LibraryVideo& video);

// The card body's click: Shift extends the range; with a selection a click
// toggles; else the video opens (not a cloud-only one rendered offline).
void video_card_click(const RootCells& cells, const LibraryVideo& video, bool shift,
                      bool rendered_online, const std::vector<std::string>& visible_paths);
// The checkbox's click: Shift extends the range, else toggles and anchors.
void video_checkbox_click(const RootCells& cells, const std::string& path, bool shift,
                          const std::vector<std::string>& visible_paths);
// Adds the anchor..path range (inclusive, either way) of the visible order;
// with no anchor in view, adds the path alone and anchors there.
void select_video_range(const RootCells& cells, const std::string& path,
                        const std::vector<std::string>& visible_paths);

// What the path grids (videos, images) share: the cloud badge of a file only
// in the cloud, paths compared component by component, the plain toggle and
// the Shift range over the sorted order.
rx::El cloud_badge(bool online);
bool same_path(const std::string& a, const std::string& b);
bool path_selected(const std::set<std::string>& selection, const std::string& path);
void toggle_path_and_anchor(const rx::Signal<std::set<std::string>>& selection,
                            const rx::Signal<std::optional<std::string>>& anchor, const std::string& path);
void select_path_range(const rx::Signal<std::set<std::string>>& selection,
                       const rx::Signal<std::optional<std::string>>& anchor, const std::string& path,
                       const std::vector<std::string>& visible_paths);

}  // namespace tv

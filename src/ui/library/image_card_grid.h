#pragma once
// The Images pane's groups: an optional header and a grid of cards, each with
// its picture, selection checkbox, star and cloud badge. A click selects or
// opens the image's details; Shift extends the selection over the pane's
// sorted order (not the groups on screen).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reactive/element.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/library/image_index.h"
#include "ui/library/image_list.h"
#include "ui/library/item_selection.h"
#include "ui/root/root_cells.h"

namespace tv {

// The pane's shown images in their sorted order, for ranges: positions into
// the index, so a new order or filter costs no copy of twenty thousand paths.
// One holder per root, pointed at the shown images on every render.
struct VisibleImagePaths {
  std::shared_ptr<const ImageIndex> index;
  ImageOrder order;
  // The shown paths for a selection's run: the same object while the index
  // and the order are.
  std::shared_ptr<const ShownKeys> keys() const;

  std::size_t size() const { return order ? order->size() : 0; }
  const std::string& path(std::size_t i) const { return index->key((*order)[i]).path; }
  // Every shown path, copied.
  std::vector<std::string> paths() const;
  // Where `path` is shown: the same text first, else the first one equal as
  // a path ("a//b" is "a/b").
  std::optional<std::size_t> position(const std::string& path) const;

 private:
  mutable std::shared_ptr<const ShownKeys> made_;
};
std::shared_ptr<VisibleImagePaths> visible_image_paths_holder(const RootCells& cells);

struct ImageGridContext {
  const RootCells* cells = nullptr;
  GridZoom zoom;
  std::shared_ptr<VisibleImagePaths> visible;
  bool online = true;  // read once per render
};

rx::El image_group(const ImageIndexGroup& group, std::shared_ptr<const ImageIndex> index,
                   const ImageGridContext& grid);

// "1.5" for 1.5, "1" when the aspect is not above 0.
std::string image_aspect_text(float aspect);

void image_card_click(const RootCells& cells, const std::string& path, bool shift,
                      const VisibleImagePaths& visible);
void image_checkbox_click(const RootCells& cells, const std::string& path, bool shift,
                          const VisibleImagePaths& visible);
// With the anchor and the path both visible, adds the range between them
// (both included); otherwise adds the path alone and anchors there, as the
// video and clip grids do.
void select_image_range(const RootCells& cells, const std::string& path,
                        const VisibleImagePaths& visible);

}  // namespace tv

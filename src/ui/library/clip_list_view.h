#pragma once
// What both clip lists render the same way: the choices read from the root's
// cells, the cards of one render and the count footer.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "reactive/element.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/library/clip_card.h"
#include "ui/library/clip_list.h"
#include "ui/library/item_selection.h"
#include "ui/root/root_cells.h"

namespace tv {

ClipListChoices clip_list_choices(const RootCells& cells);

// What every card of one render shares.
struct ClipGridContext {
  const RootCells* cells = nullptr;
  GridZoom zoom;
  std::shared_ptr<VisibleClipIds> visible;
  const Favorites* favorites = nullptr;
};
// Reads the zoom and the favourites (each card reads the selection), and
// refills the root's visible ids from `shown`.
ClipGridContext clip_grid_context(const RootCells& cells,
                                  std::shared_ptr<const std::vector<ListedClip>> shown);
// The same without the refill, for a list that refills them only when its
// shown clips change.
ClipGridContext clip_grid_cells(const RootCells& cells);

// A keyed `ClipCard` for one shown clip: item `at` of `list`, the list a
// selection's run is taken over (its selection is then read without a lookup).
rx::El clip_card(const ClipGridContext& grid, const ListedClip& clip, const std::string& video_path,
                 std::shared_ptr<const std::vector<ListedClip>> list, std::size_t at);

// "1 Clip", "{} Clips".
rx::El clip_count_footer(std::size_t shown);

}  // namespace tv

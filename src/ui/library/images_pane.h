#pragma once
// The Images pane: the workspace's images filtered by the search, favourites
// and collection, sorted, optionally grouped by collection, under a toolbar,
// with the selection bar, the "New collection" prompt, the delete
// confirmation and a count footer. A component of its own, rendered with the
// root and alone when one of its cells changes.

#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

rx::El images_pane(const RootCells& cells);

}  // namespace tv

#pragma once
// The Videos pane: the finished videos of the library, filtered by the
// search, favourites and collection, sorted, optionally grouped by
// collection, under a toolbar, with the selection bar, the "New collection"
// prompt, the delete confirmation and a count footer. A plain function of the
// root's cells, called on every render of the Videos view.

#include <string>

#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

rx::El videos_pane(const RootCells& cells);

// The "Delete video?" question of the videos waiting for it, nothing while
// none does. The Imports pane asks it too, for a video stuck there.
rx::El video_delete_confirmation(const RootCells& cells);

}  // namespace tv

#pragma once
// The clips of the open video (view 4): the clip list's toolbar, selection
// bar, cards and delete dialogs limited to one video, sharing every filter,
// sort, zoom, shuffle and selection cell with the all-clips list.

#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

rx::El open_video_clips_pane(const RootCells& cells);

}  // namespace tv

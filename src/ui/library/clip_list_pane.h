#pragma once
// The clip lists: every ready clip (the Clips view) and the open video's
// clips, with one toolbar, selection bar, card grid and delete dialogs over
// one set of root cells, so search, filters, order, shuffle, zoom and
// selection carry over between the two.

#include <string>

#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

// The Clips view: the clips of every video whose import finished, flat or
// grouped under their videos.
rx::El clip_list_pane(const RootCells& cells);

// Search and scope, favourites, exported, status, view, order, shuffle, zoom.
rx::El clip_list_toolbar(const RootCells& cells);

// A zoom in its shortest decimal form: 220 gives "220", 225.5 "225.5".
std::string shortest_zoom_text(double zoom);

}  // namespace tv

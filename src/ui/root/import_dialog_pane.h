#pragma once
// The import dialog in the root's modal layer: `ImportModal`, mounted while
// `import_dialog_open` holds, handing a link to the root's link import and a
// picked video to the root's opener.

#include <filesystem>

#include "ui/root/layout.h"

namespace tv {

PaneFn import_dialog_pane();

// Opens a freshly imported video on the Imports view while a stage is
// pending, else on the Transcript. Stands in for the root's link-import
// wiring until that lands; a link is only logged meanwhile.
void open_picked_video_unwired(const RootCells& cells, const std::filesystem::path& video);

}  // namespace tv

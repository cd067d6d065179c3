#pragma once
// The import dialog in the root's modal layer: `ImportModal`, mounted while
// `import_dialog_open` holds, handing a link to the root's link import and a
// picked video to the root's opener.

#include <filesystem>

#include "ui/root/layout.h"

namespace tv {

// The dialog with the root's two callbacks. Until the root's link-import
// wiring fills them in (`RootHooks::start_link_import_from_dialog` and
// `open_imported_video`), a picked video opens through
// `open_picked_video_unwired` and a link is only logged.
PaneFn import_dialog_pane(const RootHooks& hooks);

// Opens a freshly imported video on the Imports view while a stage is
// pending, else on the Transcript.
void open_picked_video_unwired(const RootCells& cells, const std::filesystem::path& video);

}  // namespace tv

#pragma once
// The import dialog in the root's modal layer: `ImportModal`, mounted while
// `import_dialog_open` holds, handing a link to the root's link import and a
// picked video to the root's opener.

#include "ui/root/layout.h"

namespace tv {

// The dialog's link goes to `start_link_import_from_dialog`, a picked video
// to `open_imported_video`.
PaneFn import_dialog_pane();

}  // namespace tv

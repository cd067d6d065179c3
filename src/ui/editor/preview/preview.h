#pragma once
// The clip's live view in the editor: the native player's stage in the
// format being edited with the overlay layer inside its crop frame, the
// transport bar and the format row. It drives the player through the stage
// and, for what only the editor knows (crop, centres, gain, overlay data),
// through the player's desired state.

#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/editor/editor_state.h"
#include "ui/root/root_cells.h"

namespace tv {

struct PreviewProps {
  EditorShared shared;
  const RootCells* cells = nullptr;
  bool operator==(const PreviewProps&) const = default;
};
rx::El Preview(rx::Cx& cx, const PreviewProps& props);

}  // namespace tv

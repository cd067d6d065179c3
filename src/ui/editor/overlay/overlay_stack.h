#pragma once
// The preview's overlay layer: the overlay page in an iframe over the stage,
// fed the clip's overlay data and the playback time, and its editing
// gestures turned into parameter changes.

#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/editor/editor_state.h"
#include "ui/root/root_cells.h"

namespace tv {

struct OverlayStackProps {
  EditorShared shared;
  // A click on the page's background from the player's overlay view.
  rx::Callback<void()> on_stage_click;
  bool operator==(const OverlayStackProps&) const = default;
};
rx::El OverlayStack(rx::Cx& cx, const OverlayStackProps& props);

rx::El overlay_stack(const EditorShared& shared, const RootCells& cells, rx::Callback<void()> on_stage_click);

// The relay script with the overlay page's document in place.
std::string overlay_relay_script();

}  // namespace tv

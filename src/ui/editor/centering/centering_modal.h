#pragma once
// The per-scene centring modal: one card per scene of the clip with its
// thumbnail, the format's crop and a dot the user drags to where the crop is
// centred; a released drag is stored as the scene's override at once.

#include "reactive/async/task.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/eval.h"
#include "ui/editor/centering/centering_maths.h"
#include "ui/editor/editor_state.h"

namespace tv {

struct CenteringModalProps {
  EditorShared shared;
  bool operator==(const CenteringModalProps&) const = default;
};
rx::El CenteringModal(rx::Cx& cx, const CenteringModalProps& props);

// Stores the override (signal, then params.json) and moves the preview to
// the scene's start when the clip has that scene.
void apply_set_center(const SetCenter& c, const EditorShared& shared);
rx::Task<void> run_centering_bridge(rx::EvalHandle channel, EditorShared shared);

}  // namespace tv

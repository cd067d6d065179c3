#pragma once
// The editor's Assets step ("Add elements"): the watermark of the format the
// editor shows with the workspace's saved watermark presets, the clip's free
// text overlays and its outro card. Every change is saved at once by the
// editor's save rule.

#include "reactive/reactive.h"
#include "ui/editor/editor_state.h"

namespace tv {

rx::El StepAssets(rx::Cx& cx, const EditorState& state);

}  // namespace tv

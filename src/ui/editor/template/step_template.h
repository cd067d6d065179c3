#pragma once
// The editor's Template step: the saved styles and the presets as cards with
// live samples, the card the current format uses marked (and whether its look
// was changed since), apply, reset, delete a saved style after a question,
// hide the format's subtitles, and the style editor in place of the cards.
// Everything shown is derived on each render from the clip's parameters and
// the saved styles file, which is read afresh every time.

#include "reactive/reactive.h"
#include "ui/editor/editor_state.h"

namespace tv {

rx::El StepTemplate(rx::Cx& cx, const EditorState& state);

}  // namespace tv

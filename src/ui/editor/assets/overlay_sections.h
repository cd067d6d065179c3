#pragma once
// The Assets step's text overlays (the same in every format) and outro card.
// They keep no state: everything shown is read from the parameters.

#include "reactive/element.h"
#include "ui/editor/editor_state.h"

namespace tv {

rx::El text_overlays_section(const EditorState& state);
rx::El outro_section(const EditorState& state);

}  // namespace tv

#pragma once
// The frame's own parts beside the steps: the preview, the trim step and
// bar, the centring modal, and the page scripts started once per mount.

#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/editor/editor_state.h"
#include "ui/root/root_cells.h"

namespace tv {

rx::El editor_preview(const EditorShared& shared, const RootCells& cells);
rx::El editor_trim_step(const EditorShared& shared);
rx::El editor_trim_bar(const EditorShared& shared);
rx::El editor_centering(const EditorShared& shared);
// The trim drag script and its bridge; called on the first render only.
void start_editor_pages(rx::Cx& cx, const EditorShared& shared, const RootCells& cells);

}  // namespace tv

#include "ui/editor/editor_parts.h"

#include "reactive/reactive.h"

namespace tv {

rx::El editor_preview(const EditorShared&, const RootCells&) { return rx::el("div").cls("editor-preview"); }
rx::El editor_trim_step(const EditorShared&) { return rx::el("div").cls("editor-step"); }
rx::El editor_trim_bar(const EditorShared&) { return {}; }
rx::El editor_centering(const EditorShared&) { return {}; }
void start_editor_pages(rx::Cx&, const EditorShared&, const RootCells&) {}

}  // namespace tv

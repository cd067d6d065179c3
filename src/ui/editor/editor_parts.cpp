#include "ui/editor/editor_parts.h"

#include "reactive/reactive.h"
#include "ui/editor/editor_scripts.h"
#include "ui/editor/trim/trim_bridge.h"
#include "ui/editor/trim/trim_view.h"

namespace tv {

rx::El editor_preview(const EditorShared&, const RootCells&) { return rx::el("div").cls("editor-preview"); }

rx::El editor_trim_step(const EditorShared& s) {
  return rx::component(StepTrim, StepTrimProps{s.state, s.transcript_words}, "StepTrim");
}

rx::El editor_trim_bar(const EditorShared& s) { return render_trim_bar(s.state, s.transcript_words); }

rx::El editor_centering(const EditorShared&) { return {}; }

void start_editor_pages(rx::Cx& cx, const EditorShared& s, const RootCells&) {
  cx.spawn(run_trim_bridge(cx.eval(editor_script("trim-drag.js")), s));
}

}  // namespace tv

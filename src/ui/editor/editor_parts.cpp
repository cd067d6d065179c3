/*
 * Connects the frame to the preview, trim and centring components, passing each the part of the
 * shared state it needs, so that clip_editor.cpp need not include their headers.
 */
#include "ui/editor/editor_parts.h"

#include "reactive/reactive.h"
#include "ui/editor/centering/centering_modal.h"
#include "ui/editor/editor_scripts.h"
#include "ui/editor/preview/preview.h"
#include "ui/editor/trim/trim_bridge.h"
#include "ui/editor/trim/trim_view.h"

namespace tv {

rx::El editor_preview(const EditorShared& s, const RootCells& cells) {
  return rx::component(Preview, PreviewProps{s, &cells}, "Preview");
}

rx::El editor_trim_step(const EditorShared& s) {
  return rx::component(StepTrim, StepTrimProps{s.state, s.transcript_words, s.subtitles}, "StepTrim");
}

rx::El editor_trim_bar(const EditorShared& s) { return render_trim_bar(s.state, s.transcript_words); }

rx::El editor_centering(const EditorShared& s) {
  return rx::component(CenteringModal, CenteringModalProps{s}, "CenteringModal");
}

void start_editor_pages(rx::Cx& cx, const EditorShared& s, const RootCells&) {
  // Evaluates the drag script in the page and hands its channel to the bridge task, which gets the
  // shared state. Each call starts another bridge, hence the single call per mount.
  cx.spawn(run_trim_bridge(cx.eval(editor_script("trim-drag.js")), s));
}

}  // namespace tv

#pragma once
// The trim step's two surfaces: the transcript strip in the tools pane and
// the millisecond track under the preview. Both draw the committed range; the
// page script moves their classes and styles live while a drag lasts.

#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/editor/editor_state.h"

namespace tv {

struct StepTrimProps {
  EditorState state;
  SourceWords words;
  rx::Signal<SubtitlesFile> subtitles;  // what the export keeps of the window
  bool operator==(const StepTrimProps&) const = default;
};
rx::El StepTrim(rx::Cx& cx, const StepTrimProps& props);

rx::El render_trim_bar(const EditorState& state, const SourceWords& words);

}  // namespace tv

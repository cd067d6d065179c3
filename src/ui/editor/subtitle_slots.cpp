#include "ui/editor/step_slots.h"

#include "reactive/reactive.h"

namespace tv {

// Stand-ins until the subtitle editing screens are joined in.

rx::El subtitles_step(const EditorShared&) {
  return rx::el("div").cls("editor-step editor-step-pending").text("Subtitles");
}

rx::El settings_step(const EditorShared&) {
  return rx::el("div").cls("editor-step editor-step-pending").text("Advanced settings");
}

rx::El subtitle_timeline(const EditorShared&) { return {}; }

void start_timeline(rx::Cx&, const EditorShared&) {}

}  // namespace tv

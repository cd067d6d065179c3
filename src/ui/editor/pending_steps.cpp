/*
 * Fills the template and assets steps with one shared placeholder, a title over a fixed line, and
 * reads nothing from the editor's state.
 */
#include "ui/editor/step_slots.h"

#include "reactive/reactive.h"

namespace tv {

namespace {
rx::El pending_step(const char* label) {
  return rx::el("div").cls("editor-step editor-step-pending").children(
      rx::el("div").cls("editor-step-title").text(label),
      rx::el("p").cls("empty").text("Coming soon."));
}
}  // namespace

rx::El template_step(const EditorShared&) { return pending_step("Template"); }
rx::El assets_step(const EditorShared&) { return pending_step("Add elements"); }

}  // namespace tv

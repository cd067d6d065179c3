/*
 * Mounts the template and assets steps as components, handing each just the state part of the
 * shared editor data.
 */
#include "ui/editor/step_slots.h"

#include "reactive/reactive.h"
#include "ui/editor/assets/step_assets.h"
#include "ui/editor/template/step_template.h"

namespace tv {

rx::El template_step(const EditorShared& s) {
  return rx::component(StepTemplate, s.state, "StepTemplate");
}

rx::El assets_step(const EditorShared& s) { return rx::component(StepAssets, s.state, "StepAssets"); }

}  // namespace tv

/*
 * Replaces the whole subtitle slot of the current format with a saved style's or a preset's look.
 */
#include "ui/editor/template/style_apply.h"

#include <string>

#include "clips/style_catalogue.h"

namespace tv {

void apply_custom_style(const EditorState& state, const CustomSubtitleStyle& style) {
  edit_current_slot(state, [&](SubtitleParams& slot) {
    // The assignment overwrites the link and the enabled flag too, so both are set after it.
    slot = style.params;
    slot.custom_style_id = style.id;
    slot.enabled = true;
  });
}

void apply_preset_style(const EditorState& state, std::string_view preset_id) {
  save_params(state, [&](ClipParameters& p) {
    SubtitleParams look = preset_params_for_format(preset_id, p.format);
    look.enabled = true;
    look.custom_style_id.clear();
    p.subtitles.slot(p.format) = std::move(look);
  });
}

}  // namespace tv

#pragma once
// Putting a look into the subtitle slot of the format the editor shows, by
// the editor's save rule. Both turn that format's subtitles on; the other
// two formats keep their looks.

#include <string_view>

#include "clips/saved_presets.h"
#include "ui/editor/editor_state.h"

namespace tv {

// The saved style's look, linked to it by its id.
void apply_custom_style(const EditorState& state, const CustomSubtitleStyle& style);
// The preset's look for the current format, linked to no saved style.
void apply_preset_style(const EditorState& state, std::string_view preset_id);

// Changes the current format's slot by the save rule.
template <class F>
void edit_current_slot(const EditorState& state, F&& change) {
  save_params(state, [&](ClipParameters& p) { change(p.subtitles.slot(p.format)); });
}

}  // namespace tv

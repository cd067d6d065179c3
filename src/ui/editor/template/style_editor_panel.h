#pragma once
// The subtitle style editor that the Template step shows in place of its
// cards: every property of the current format's look, control by control,
// each change saved at once; a live sample; whether the look still equals
// the preset or saved style it came from; save as a new saved style, save
// into the saved style, reset.

#include <cstdint>
#include <string>

#include "clips/saved_presets.h"
#include "reactive/reactive.h"
#include "ui/editor/editor_state.h"

namespace tv {

struct EditorPanelProps {
  EditorState state;
  rx::Signal<bool> editor_open;
  rx::Signal<std::uint64_t> styles_revision;
  bool operator==(const EditorPanelProps&) const = default;
};
rx::El EditorPanel(rx::Cx& cx, const EditorPanelProps& props);

// What the current look is compared with and reset to: the first saved style
// with its custom_style_id, else the preset of its `style` for the format.
SubtitleParams base_look(const SubtitleParams& current, ExportFormat format,
                         const std::vector<CustomSubtitleStyle>& saved);
// "<preset name> — custom", or "Custom style" for no known preset.
std::string default_new_style_name(const SubtitleParams& current);
// "cs_" and the nanoseconds since 1970 in at least 16 lower-case hex digits.
std::string new_custom_style_id(std::int64_t unix_nanos);

// The style actions behind the footer; both bump the revision.
void save_as_new_style(const EditorPanelProps& props, std::string_view typed_name,
                       std::int64_t unix_nanos);
void update_saved_style(const EditorPanelProps& props);

}  // namespace tv

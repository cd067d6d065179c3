#pragma once
// The Assets step's watermark section: the saved presets row (and its save
// row), and the current format's enable box, text, font and opacity.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clips/saved_presets.h"
#include "reactive/reactive.h"
#include "ui/editor/editor_state.h"

namespace tv {

// The step's local state, made when the step mounts.
struct WatermarkPresetState {
  rx::Signal<std::uint64_t> revision;
  rx::Signal<std::string> typed_name;
  rx::Signal<bool> save_row_open;
  rx::Signal<std::optional<std::string>> selected;
  // The list read at the last render: what Apply works on.
  std::shared_ptr<std::vector<WatermarkPreset>> shown;
};

rx::El watermark_section(const EditorState& state, const WatermarkPresetState& presets,
                         rx::Callback<void(std::string)> on_pick_preset,
                         rx::Callback<void(std::string)> on_font);

// The preset actions, on the UI thread.
void save_typed_preset(const EditorState& state, const WatermarkPresetState& presets);
void apply_selected_preset(const EditorState& state, const WatermarkPresetState& presets);
void delete_selected_preset(const WatermarkPresetState& presets);

}  // namespace tv

/*
 * Builds the Assets step from its three sections. It makes the preset state that the watermark
 * section and the preset actions share, and fills the shown list again at every render.
 */
#include "ui/editor/assets/step_assets.h"

#include <memory>

#include "ui/editor/assets/overlay_sections.h"
#include "ui/editor/assets/watermark_section.h"

namespace tv {

using rx::el;

rx::El StepAssets(rx::Cx& cx, const EditorState& state) {
  const WatermarkPresetState presets{cx.signal<std::uint64_t>(0), cx.signal<std::string>(),
                                     cx.signal<bool>(false), cx.signal<std::optional<std::string>>(),
                                     cx.cell<std::vector<WatermarkPreset>>()};
  // Read only to subscribe: saving or deleting a preset raises the number, which renders the step
  // again and so reloads the list.
  presets.revision.read();
  *presets.shown = load_watermark_presets();
  auto on_pick = cx.callback<void(std::string)>([presets](std::string value) {
    // The dropdown's placeholder entry has an empty value, which means no preset is selected.
    if (value.empty())
      presets.selected.set(std::nullopt);
    else
      presets.selected.set(std::move(value));
  });
  auto on_font = cx.callback<void(std::string)>([state](std::string font) {
    save_params(state, [&](ClipParameters& p) { p.watermarks.slot(p.format).font_family = font; });
  });
  return el("div").cls("editor-step").children(
      el("h3").text("Add elements"), watermark_section(state, presets, on_pick, on_font),
      text_overlays_section(state), outro_section(state));
}

}  // namespace tv

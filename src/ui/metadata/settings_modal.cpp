/*
 * Edits one field's length limit and instructions. Both edits live in signals of the dialog until
 * "Regenerate" stores them and starts a generation; closing by the button or the backdrop drops
 * them. Reset takes effect at once and starts no generation.
 */
#include "ui/metadata/settings_modal.h"

#include <fmt/format.h>

#include "media/video_metadata/metadata_settings.h"
#include "media/video_metadata/settings_form.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

El SettingsModal(rx::Cx& cx, const SettingsModalProps& p) {
  // Each opening starts from the props: the dialog is mounted afresh.
  auto length = cx.signal<std::uint32_t>(p.limit);
  auto prompt = cx.signal<std::string>(p.instructions);
  const auto on_prompt =
      cx.callback<void(std::string)>([prompt](std::string t) { prompt.set(std::move(t)); });
  const auto field = metadata_field_by_key(p.field);
  // Tested after the signals and the callback are made, so each render makes the same `cx` calls
  // for a known and an unknown key.
  if (!field) return rx::nothing();

  const MetadataField f = *field;
  const SliderBounds bounds = metadata_slider_bounds(f);
  // Compared with the opening values, not tracked as "touched": a limit moved from 500 to 600
  // enables Regenerate, and moving it back to 500 disables it again.
  const bool dirty = prompt.read() != p.instructions || length.read() != p.limit;
  const auto on_close = p.on_close;

  // Input that gives no slider value for this field is ignored and the last length stays.
  auto slide = [f, length](Event& e) {
    if (auto v = metadata_slider_value(f, e.value)) length.set(*v);
  };
  // Drops the prompt override alone; a slider position not yet saved is lost with the dialog. The
  // revision moves so that its readers take up the change.
  auto reset = [f, revision = p.revision, on_close](Event&) {
    (void)reset_metadata_prompt(f, "");  // no override, or no workspace: nothing to drop
    revision.set(revision.peek() + 1);
    on_close();
  };
  auto save = [f, p, length, prompt, on_close](Event&) {
    // Stored first, because the regeneration below is handed neither the prompt nor the limit.
    // `peek` takes the values at the time of the click.
    save_metadata_settings(f, p.instructions, prompt.peek(), length.peek());
    start_field_regeneration(p.video_path, f, p.generations, p.revision, p.services);
    on_close();
  };

  // The editor keeps its own text and reports it through `on_prompt`. Its initial value stays the
  // opening text on each render, so typing does not feed back into it.
  UncontrolledInputProps editor;
  editor.multiline = true;
  editor.rows = 12;
  editor.cls = "metadata-prompt-textarea metadata-settings-textarea";
  editor.initial_value = p.instructions;
  editor.on_input = on_prompt;

  // Clicks inside the card stop here; otherwise they would reach the backdrop, whose handler
  // closes the dialog.
  El card =
      el("div")
          .cls("metadata-settings-card")
          .on("click", stop_propagation_handler)
          .children(
              el("div").cls("metadata-settings-head").children(
                  el("div").cls("metadata-settings-title")
                      .text(fmt::format("{} settings", metadata_field_label(f))),
                  el("button").cls("metadata-settings-close").attr("title", "Close").text("\u00d7")
                      .on("click", [on_close](Event&) { on_close(); })),
              el("div").cls("metadata-settings-slider").children(
                  el("span").cls("metadata-settings-slider-label").text(bounds.label),
                  el("span").cls("metadata-settings-slider-current")
                      .text(std::to_string(length.read())),
                  el("span").cls("metadata-settings-slider-end").text(std::to_string(bounds.min)),
                  el("input")
                      .attr("type", "range")
                      .attr("min", std::to_string(bounds.min))
                      .attr("max", std::to_string(bounds.max))
                      .attr("step", std::to_string(bounds.step))
                      .cls("metadata-settings-slider-input")
                      .value(std::to_string(length.read()))
                      .on("input", slide),
                  el("span").cls("metadata-settings-slider-end").text(std::to_string(bounds.max))),
              rx::component(UncontrolledInput, std::move(editor), "UncontrolledInput"),
              el("div").cls("metadata-settings-actions").children(
                  el("button").cls("tb-btn")
                      .attr("title", "Drop the override and use the compiled-in default")
                      .flag("disabled", !p.has_custom_prompt)
                      .text("Reset prompt")
                      .on("click", reset),
                  el("button").cls("tb-btn primary")
                      .attr("title", dirty ? "Save changes + regenerate" : "No changes to regenerate")
                      .flag("disabled", !dirty || p.generating)
                      .text(p.generating ? "Generating\u2026" : "Regenerate")
                      .on("click", save)));
  return el("div")
      .cls("metadata-settings-backdrop")
      .on("click", [on_close](Event&) { on_close(); })
      .child(std::move(card));
}

}  // namespace tv

/*
 * Draws the Template step as one of two views: the list of style cards, or the style editor while
 * editor_open is set. A card reports its action together with its own props, and on_action then
 * applies the look to the current format's slot, opens the editor or puts a delete question into
 * pending. Confirming that question rewrites the saved styles file and bumps styles_revision. The
 * file is not a signal, so changes to it are announced through that counter, which the editor
 * shares and bumps after its own saves.
 */
#include "ui/editor/template/step_template.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "clips/saved_presets.h"
#include "clips/style_catalogue.h"
#include "ui/editor/template/style_apply.h"
#include "ui/editor/template/style_editor_panel.h"
#include "ui/editor/template/template_card.h"
#include "ui/widgets/dialogs.h"

namespace tv {

using rx::el;

namespace {

// The saved style a delete question is about, held as copies because the list of styles is local
// to one render: the id finds the entry to remove, the name goes into the question.
struct PendingDelete {
  std::string id;
  std::string name;
  bool operator==(const PendingDelete&) const = default;
};

const std::vector<std::string> kSavedDemoWords = {"your", "custom", "captions"};

// Reads the file again rather than using the rendered list, so styles saved since then survive the
// rewrite. An id that is not in the file returns before anything is written; a failed write is
// only logged.
void delete_saved_style(const std::string& id) {
  std::vector<CustomSubtitleStyle> styles = load_custom_subtitle_styles();
  const auto removed = std::erase_if(styles, [&](const CustomSubtitleStyle& s) { return s.id == id; });
  if (removed == 0) return;
  const base::Status st = save_custom_subtitle_styles(styles);
  if (!st.ok()) base::diag("subtitle_style_presets", "delete failed: {}", st.error().chain());
}

// Clears just the enabled flag. The look and its link to a saved style stay in the slot.
void hide_subtitles(const EditorState& state) {
  edit_current_slot(state, [](SubtitleParams& slot) { slot.enabled = false; });
}

}  // namespace

rx::El StepTemplate(rx::Cx& cx, const EditorState& state) {
  const ClipParameters& params = state.params.read();
  const ExportFormat format = params.format;
  const SubtitleParams slot = params.subtitles.slot(format);
  auto editor_open = cx.signal<bool>(false);
  auto styles_revision = cx.signal<std::uint64_t>(0);
  auto pending = cx.signal<std::optional<PendingDelete>>();
  // The number is unused; the read ties this render to later bumps.
  styles_revision.read();

  // The card's own "current" is the one of the render that built it.
  auto on_action = cx.callback<void(CardAction, const TemplateCardProps&)>(
      [state, editor_open, pending](CardAction a, const TemplateCardProps& card) {
        const auto apply = [&] {
          if (card.saved)
            apply_custom_style(state, *card.saved);
          else
            apply_preset_style(state, card.preset_id);
        };
        switch (a) {
          // Both overwrite the slot with the card's stored look, which is also how a reset drops
          // the user's changes.
          case CardAction::Apply:
          case CardAction::Reset: apply(); break;
          case CardAction::Edit:
            // The editor works on the current slot, so another card's look has to be put there
            // first. For the current card this is skipped, since applying it again would wipe the
            // changes made so far.
            if (!card.current) apply();
            editor_open.set(true);
            break;
          case CardAction::Delete:
            if (card.saved) pending.set(PendingDelete{card.saved->id, card.saved->name});
            break;
        }
      });

  auto on_cancel_delete = cx.callback<void()>([pending] { pending.set(std::nullopt); });
  auto on_confirm_delete = cx.callback<void()>([pending, styles_revision] {
    // The id is read out of pending, so pending may be cleared only after the delete.
    if (const auto& now = pending.peek()) delete_saved_style(now->id);
    styles_revision.set(styles_revision.peek() + 1);
    pending.set(std::nullopt);
  });

  if (editor_open.read())
    return el("div").cls("editor-step subtitle-editor").children(rx::component(
        EditorPanel, EditorPanelProps{state, editor_open, styles_revision}, "EditorPanel"));

  const std::vector<CustomSubtitleStyle> saved = load_custom_subtitle_styles();
  std::vector<rx::El> cards;
  if (!saved.empty()) cards.push_back(el("div").cls("sub-style-section").text("Your styles"));
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const CustomSubtitleStyle& s = saved[i];
    TemplateCardProps card;
    card.saved = s;
    card.name = s.name;
    card.look = s.params;
    card.demo_words = kSavedDemoWords;
    card.demo_highlight = 2;
    // With subtitles hidden no style card is current, even if the slot still carries this style's
    // id.
    card.current = slot.enabled && slot.custom_style_id == s.id;
    card.edited = card.current && !same_style_params(slot, s.params);
    card.on_action = on_action;
    cards.push_back(rx::component(TemplateCard, std::move(card), "TemplateCard")
                        .key(fmt::format("saved-{}", i)));
  }
  if (!saved.empty()) cards.push_back(el("div").cls("sub-style-section").text("Suggested"));
  for (const StyleSpec& preset : load_style_presets().styles) {
    TemplateCardProps card;
    card.preset_id = preset.id;
    card.name = preset.name;
    card.look = preset_params_for_format(preset.id, format);
    card.demo_words = preset.demo.line2Words;
    card.demo_highlight = preset.demo.line2Highlight;
    // A saved style made from a preset keeps that preset's id in slot.style, so without the test
    // for an empty custom_style_id both cards would be marked.
    card.current = slot.enabled && slot.custom_style_id.empty() && slot.style == preset.id;
    card.edited = card.current && !same_style_params(slot, card.look);
    card.on_action = on_action;
    cards.push_back(
        rx::component(TemplateCard, std::move(card), "TemplateCard").key("preset-" + preset.id));
  }
  // Active exactly when the slot is disabled, the state in which no style card can be current.
  cards.push_back(el("div")
                      .cls(slot.enabled ? "sub-style-card sub-style-hide"
                                        : "sub-style-card sub-style-hide active")
                      .on("click", [state](rx::Event&) { hide_subtitles(state); })
                      .children(el("div").cls("sub-style-preview").children(
                          el("span").cls("sub-style-hide-label").text("Hide subtitles"))));

  rx::El dialog;
  if (const auto& p = pending.read())
    dialog = rx::component(
        ConfirmDialog,
        ConfirmDialogProps{
            "Delete style",
            fmt::format("Delete the saved style \u201c{}\u201d? This can't be undone.", p->name),
            "Delete", "Cancel", true, on_cancel_delete, on_confirm_delete},
        "ConfirmDialog");
  return el("div").cls("editor-step subtitle-editor").children(
      el("h3").text("Subtitles"), el("div").cls("sub-style-list").children_list(std::move(cards)),
      std::move(dialog));
}

}  // namespace tv

/*
 * Renders one metadata field as a card: a head with buttons, the settings modal while it is open,
 * the last failure and a body chosen by field and state. The card itself holds only the open and
 * editing switches and the chapter draft; the stored text comes in through the props. Whether a
 * generation runs is read from the shared map, which the start and cancel functions change. A
 * manual save moves the shared revision instead of altering the text here.
 */
#include "ui/metadata/field_card.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "base/unicode.h"
#include "media/video_metadata/generation_outcome.h"
#include "media/video_metadata/metadata_file.h"
#include "media/video_metadata/metadata_lists.h"
#include "media/video_metadata/metadata_settings.h"
#include "reactive/reactive.h"
#include "ui/metadata/length_status.h"
#include "ui/metadata/settings_modal.h"
#include "ui/metadata/summary_markdown.h"
#include "ui/widgets/copy_widgets.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// The static is built at the first call, so later renders share one markup text.
const rx::SharedText& gear_icon() {
  static const rx::SharedText icon = icons::stroked(
      16, "2",
      "<circle cx=\"12\" cy=\"12\" r=\"3\"/>"
      "<path d=\"M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 "
      "0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 "
      "1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06A1.65 1.65 0 0 0 4.68 15a1.65 1.65 0 "
      "0 0-1.51-1H3a2 2 0 1 1 0-4h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 "
      "0 1 1 2.83-2.83l.06.06A1.65 1.65 0 0 0 9 4.68a1.65 1.65 0 0 0 1-1.51V3a2 2 0 1 1 4 0v.09a1.65 "
      "1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06A1.65 1.65 0 0 "
      "0 19.4 9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 1 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z\"/>");
  return icon;
}

// A path that can't be worked out counts as no custom prompt. So does a failed lookup, since the
// error_code overload returns false where the other would throw in the middle of a render.
bool custom_prompt_exists(MetadataField f) {
  auto path = metadata_prompt_path(f);
  std::error_code ec;
  return path && std::filesystem::exists(*path, ec);
}

El chapters_body(const std::string& text, const MetadataServicesPtr& services) {
  std::vector<El> rows;
  for (const ChapterEntry& c : chapter_entries(text)) {
    // Widened before the multiplication, so the product is computed in 64 bits: a chapter at 95 s
    // seeks to 95000 ms.
    const std::int64_t ms = static_cast<std::int64_t>(c.start_seconds) * 1000;
    rows.push_back(el("li").cls("metadata-chapter-row").children(
        el("button")
            .cls("chapter-ts")
            .attr("title", fmt::format("Seek to {}", c.timestamp))
            .attr("data-s", std::to_string(c.start_seconds))
            .text(c.timestamp)
            .on("click", [services, ms](Event&) {
              // Both the services pointer and its seek function may be empty; the click then does
              // nothing.
              if (services && services->seek) services->seek(ms);
            }),
        el("span").cls("metadata-chapter-title").text(c.title)));
  }
  return el("div").cls("metadata-summary-wrap").children(
      el("ul").cls("metadata-chapters-list").children_list(std::move(rows)),
      rx::component(CopyButton, CopyButtonProps{text, "metadata-summary-copy", "Copy"},
                    "CopyButton"));
}

// The HTML is for display only: the copy button and the length line both get the stored Markdown
// text.
El summary_body(const std::string& text, std::uint32_t limit) {
  return rx::frag(
      el("div").cls("metadata-summary-wrap").children(
          el("div").inner_html(rx::share_text(summary_markdown_html(text))),
          rx::component(CopyButton, CopyButtonProps{text, "metadata-summary-copy", "Copy"},
                        "CopyButton")),
      length_status(MetadataField::Summary, text, limit));
}

}  // namespace

El FieldCard(rx::Cx& cx, const FieldCardProps& p) {
  auto show_settings = cx.signal<bool>(false);
  auto editing = cx.signal<bool>(false);
  auto edit_text = cx.signal<std::string>(p.text);
  const auto on_edit_input =
      cx.callback<void(std::string)>([edit_text](std::string t) { edit_text.set(std::move(t)); });
  const auto close_settings =
      cx.callback<void()>([show_settings] { show_settings.set(false); });
  const auto field = metadata_field_by_key(p.field);
  // All cx calls stand above this return, so each render makes the same ones in the same order,
  // whatever the key is.
  if (!field) return rx::nothing();
  const MetadataField f = *field;

  // Read each render, not cached: a save in the settings shows at once.
  const std::uint32_t limit = metadata_field_limit(f);
  const auto& running = p.generations.read();
  const auto entry = running.find(p.field);
  const bool generating = entry != running.end();
  // A cancelled run keeps its entry until the job has really ended, so an entry whose flag is
  // raised means the run is still winding down.
  const bool cancelling = generating && entry->second->load();
  const bool is_editing = editing.read();
  const bool chapters = f == MetadataField::Chapters;

  std::vector<El> actions;
  // Without text there is nothing to edit by hand, and the body shows only the empty note, so the
  // button is left out.
  if (chapters && !p.text.empty())
    actions.push_back(
        el("button")
            .cls("tb-btn metadata-card-edit")
            .attr("title", is_editing ? "Cancel manual edit" : "Edit chapters manually")
            .flag("disabled", generating)
            .text(is_editing ? "Cancel" : "Edit")
            .on("click", [editing, edit_text, text = p.text](Event&) {
              // Filled only on the way into editing, and before the switch turns on, as the editor
              // takes its first value from this draft. Typing that was dropped with Cancel is
              // therefore gone when Edit is clicked again.
              if (!editing.peek()) edit_text.set(text);
              editing.set(!editing.peek());
            }));
  // Cancel and Regenerate share one place in the head. Edit is disabled during a generation and
  // Regenerate during an edit, so these buttons don't start one on top of the other.
  if (generating)
    actions.push_back(el("button")
                          .cls("tb-btn metadata-card-regen danger")
                          .attr("title", "Cancel generation")
                          .flag("disabled", cancelling)
                          .text(cancelling ? "Cancelling\u2026" : "Cancel")
                          .on("click", [f, g = p.generations](Event&) {
                            // This only asks the run to stop. The button turns back into
                            // Regenerate once the run has ended and removed its entry.
                            cancel_field_generation(f, g);
                          }));
  else
    actions.push_back(el("button")
                          .cls("tb-btn metadata-card-regen")
                          .attr("title", "Regenerate this field only")
                          .flag("disabled", is_editing)
                          .text("Regenerate")
                          .on("click", [f, p](Event&) {
                            // The handler holds a copy of the props, because p is a reference that
                            // need not outlive the render.
                            start_field_regeneration(p.video_path, f, p.generations, p.revision,
                                                     p.services);
                          }));

  El settings;
  // The modal exists only while open, and its props are gathered anew on each render, so a changed
  // limit or a generation that has begun reaches it.
  if (show_settings.read()) {
    SettingsModalProps s;
    s.field = p.field;
    s.video_path = p.video_path;
    // The override when there is one, else the built-in English text.
    s.instructions = metadata_instructions(f, std::nullopt);
    s.generations = p.generations;
    s.revision = p.revision;
    s.on_close = close_settings;
    s.limit = limit;
    s.has_custom_prompt = custom_prompt_exists(f);
    s.generating = generating;
    s.services = p.services;
    settings = rx::component(SettingsModal, std::move(s), "SettingsModal");
  }

  El body;
  // Tested before the edit mode, so an editor still open when the stored text becomes empty gives
  // way to the note.
  if (p.text.empty()) {
    body = el("p").cls("metadata-empty-note")
               .text(generating ? "Generating\u2026"
                                : "Not generated yet \u2014 click Regenerate.");
  } else if (chapters && is_editing) {
    UncontrolledInputProps editor;
    editor.multiline = true;
    editor.rows = 12;
    editor.cls = "metadata-prompt-textarea metadata-chapters-textarea";
    // peek rather than read: the input keeps its own text, and a subscription here would render
    // the whole card at each keystroke.
    editor.initial_value = edit_text.peek();
    editor.on_input = on_edit_input;
    body = el("div").cls("metadata-chapters-edit").children(
        rx::component(UncontrolledInput, std::move(editor), "UncontrolledInput"),
        el("div").cls("metadata-chapters-edit-actions").children(
            el("button").cls("tb-btn primary").text("Save").on(
                "click", [p, edit_text, editing](Event&) {
                  // White space at the end goes; an indented first line stays.
                  auto saved = save_metadata_entry(p.video_path, MetadataField::Chapters,
                                                   base::text::trim_end(edit_text.peek()));
                  if (!saved.ok())
                    base::diag("metadata/chapters", "manual save err: {}", saved.error().chain());
                  editing.set(false);
                  // The card never sets its own text. Moving the revision announces the change,
                  // and what is shown stays whatever p.text brings.
                  p.revision.set(p.revision.peek() + 1);
                })));
  } else if (chapters) {
    body = chapters_body(p.text, p.services);
  } else if (f == MetadataField::TitleAlternatives) {
    // Here length_status makes up the whole body, while a summary has it below the rendered text.
    body = length_status(f, p.text, limit);
  } else {
    body = summary_body(p.text, limit);
  }

  // A run that stored nothing says so: the old text stays, and would look
  // like the new one.
  const auto failed = generating ? std::nullopt : generation_failure(p.video_path, f);
  // failed is empty during a run, so the last run's error goes away as soon as the next one
  // starts.
  El failure = failed ? el("p").cls("metadata-card-error").text("Regenerating failed: " + *failed) : El();

  // The cap's unit follows the field: a limit of 12 reads "(max 12 chapters)" for chapters and
  // "(max 12 characters)" for the others.
  return el("section").cls("metadata-card").children(
      el("div").cls("metadata-card-head").children(
          el("div").cls("metadata-card-title-cluster").children(
              el("h3").cls("metadata-card-title").text(metadata_field_label(f)),
              el("span").cls("metadata-card-cap")
                  .text(fmt::format("(max {} {})", limit, chapters ? "chapters" : "characters")),
              el("button")
                  .cls("metadata-card-settings-btn")
                  .attr("title", show_settings.read() ? "Hide settings" : "Settings")
                  .on("click", [show_settings](Event&) { show_settings.set(!show_settings.peek()); })
                  .child(el("span").cls("icon-gear").inner_html(gear_icon()))),
          el("div").cls("metadata-card-head-actions").children_list(std::move(actions))),
      std::move(settings), std::move(failure), el("div").cls("metadata-card-body").child(std::move(body)));
}

}  // namespace tv

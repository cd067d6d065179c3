/*
 * Runs the post text editor of the share step: a textarea with Copy and Generate, and a dialog for
 * the prompt. Typed text goes into a plain cell that renders nothing, and is saved to the clip's
 * parameters when the field loses focus. Generating runs the blocking job in the background, then
 * writes the cell, bumps a revision signal to redraw and saves. The state is created once by
 * make_post_text_state and shared by the section and the dialog through copied handles.
 */
#include "ui/editor/share/post_text_section.h"

#include <utility>

#include "app/preferences.h"
#include "base/log.h"
#include "base/unicode.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/editor/share/post_prompt_document.h"
#include "ui/widgets/copy_widgets.h"
#include "ui/widgets/text_input.h"

namespace tv::share {

using rx::El;
using rx::el;
using rx::Event;

namespace {

constexpr std::int64_t kCopiedMs = 1600;

bool blank(std::string_view s) {
  return base::text::trim(s).empty();
}

rx::Task<void> clear_copied(rx::Signal<bool> copied) {
  co_await rx::sleep_ms(kCopiedMs);
  copied.set(false);
}

// The arguments are taken by value because the coroutine goes on running after the click handler
// that spawned it has returned.
rx::Task<void> generate(PostTextState s, EditorState editor, PostTextClip clip, std::string prompt,
                        std::shared_ptr<const ShareServices> services) {
  auto job = rx::run_blocking([clip, prompt, services] { return generate_post_text(clip, prompt, services->chat); });
  auto joined = co_await job;
  std::optional<std::string> failure;
  // There are two layers of failure: the outer result tells whether the background job itself
  // completed, the inner one whether the text was generated. Either ends up as the message shown
  // under the textarea.
  if (!joined.ok())
    failure = joined.error().message;
  else if (!joined.value().ok())
    failure = joined.value().error().chain();
  if (failure) {
    base::diag("share", "post-text generation failed: {}", *failure);
    s.error.set(*failure);
  } else {
    std::string text(base::text::trim(*joined.value()));
    *s.buffer = text;
    s.revision.set(s.revision.peek() + 1);
    // Saved here because text set by the program brings no blur event with an edit to save.
    save_params(editor, [&](ClipParameters& p) { p.post_text = text; });
  }
  // Reached after success and failure alike, so the Generate button becomes usable again.
  s.generating.set(false);
}

PostTextClip clip_for_job(const EditorClip& open) {
  return {open.clip.uuid, open.clip.video_uuid, open.clip.text, open.clip.start_word, open.clip.end_word,
          open.video};
}

std::string stored_prompt() {
  return read_workspace_prefs().post_prompt.value_or(default_post_prompt());
}

void save_prompt(const PostTextState& s) {
  const std::string& text = s.prompt.peek();
  std::optional<std::string> next;
  // A blank prompt is stored as no prompt at all, which makes stored_prompt fall back to the
  // default.
  if (!blank(text)) next = text;
  // The preferences are read afresh and written back whole, so the other settings in them are
  // carried over. An unchanged prompt skips the write.
  WorkspacePrefs prefs = read_workspace_prefs();
  if (prefs.post_prompt != next) {
    prefs.post_prompt = next;
    if (auto st = write_workspace_prefs(prefs); !st.ok())
      base::diag("user_prefs", "save post_prompt failed: {}", st.error().chain());
  }
  s.prompt_open.set(false);
}

}  // namespace

PostTextState make_post_text_state(rx::Cx& cx, const EditorState& editor) {
  PostTextState s;
  // The cell starts from the saved text, and on_blur later compares it with the parameters to
  // detect an edit.
  s.buffer = cx.cell<std::string>(editor.params.peek().post_text);
  s.revision = cx.signal<std::uint64_t>(0);
  s.generating = cx.signal<bool>(false);
  s.error = cx.signal<std::optional<std::string>>();
  s.copied = cx.signal<bool>(false);
  s.prompt = cx.signal<std::string>([] { return stored_prompt(); });
  s.prompt_open = cx.signal<bool>(false);
  s.prompt_openings = cx.signal<std::uint64_t>(0);
  return s;
}

El post_text_section(const PostTextState& s, const EditorState& editor, const rx::Handle& owner,
                     std::shared_ptr<const ShareServices> services) {
  // The value itself isn't used. Reading it subscribes the section, so that a bump in generate
  // draws the textarea again from the cell.
  s.revision.read();
  const EditorClip& open = editor.clip.read();
  const bool no_text = blank(open.clip.text);
  const bool generating = s.generating.read();
  auto on_generate = [s, editor, owner, services](Event&) {
    // Set before the task is spawned, so the redraw disables the button while the job runs; the
    // previous error is cleared at the same time.
    s.generating.set(true);
    s.error.set(std::nullopt);
    owner.spawn(generate(s, editor, clip_for_job(editor.clip.peek()), s.prompt.peek(), services));
  };
  // The buffer at the click, not at the last render: typing renders nothing.
  auto on_copy = [s, owner](Event&) {
    copy_to_clipboard(*s.buffer);
    s.copied.set(true);
    owner.spawn(clear_copied(s.copied));
  };
  auto on_edit_prompt = [s](Event&) {
    // Each opening starts from the saved prompt, which drops edits left behind by a cancelled
    // dialog.
    s.prompt.set(stored_prompt());
    // The count is part of the input's key: going from 3 to 4 turns prompt-3 into prompt-4, so a
    // new field is created and takes the reloaded prompt as its initial value.
    s.prompt_openings.set(s.prompt_openings.peek() + 1);
    s.prompt_open.set(true);
  };
  auto on_blur = [s, editor](Event&) {
    // Leaving the field without a change writes nothing.
    if (*s.buffer == editor.params.peek().post_text) return;
    save_params(editor, [&](ClipParameters& p) { p.post_text = *s.buffer; });
  };
  const auto& error = s.error.read();
  return el("section").cls("share-post").children(
      el("div").cls("share-post-head").children(
          el("h4").text("Post text"),
          el("div").cls("share-post-actions").children(
              el("button").cls("btn ghost").text("Edit prompt").on("click", on_edit_prompt),
              el("button").cls("btn ghost").flag("disabled", blank(*s.buffer))
                  .text(s.copied.read() ? "Copied \u2713" : "Copy").on("click", on_copy),
              el("button").cls("btn primary").flag("disabled", no_text || generating)
                  .text(generating ? "Generating\u2026" : "\u2726 Generate").on("click", on_generate))),
      el("textarea")
          .cls("share-post-textarea")
          .attr("spellcheck", "false")
          .attr("placeholder", no_text ? "This clip has no transcript text to generate from. You can still type "
                                         "a caption here."
                                       : "Click Generate to write a caption from the clip's transcript \u2014 or "
                                         "type your own.")
          .value(*s.buffer)
          .on("input", [buffer = s.buffer](Event& e) { *buffer = e.value; })
          .on("blur", on_blur),
      error ? el("div").cls("share-post-error").text("Generation failed: " + *error) : El());
}

El prompt_modal(const PostTextState& s) {
  if (!s.prompt_open.read()) return {};
  auto close = [s](Event&) { s.prompt_open.set(false); };
  UncontrolledInputProps field;
  field.multiline = true;
  field.cls = "share-prompt-textarea";
  // Peeked, not read, because each keystroke sets this signal and a subscription would redraw the
  // dialog while the user types.
  field.initial_value = s.prompt.peek();
  field.on_input = rx::Callback<void(std::string)>::of([prompt = s.prompt](std::string t) { prompt.set(std::move(t)); });
  // A click on the backdrop closes the dialog. The card stops its own clicks from bubbling, since
  // otherwise a click into the text field would close it too.
  return rx::portal_of(el("div").cls("confirm-backdrop").on("click", close).child(
      el("div").cls("confirm-card share-prompt-card").on("click", stop_propagation_handler).children(
          el("div").cls("confirm-title").text("Edit generation prompt"),
          el("div").cls("confirm-message").text(
              "Applies to every clip \u2014 saved globally. Sent to the model alongside the clip's full transcript."),
          rx::component(UncontrolledInput, std::move(field), "UncontrolledInput")
              .key("prompt-" + std::to_string(s.prompt_openings.read())),
          el("div").cls("confirm-actions").children(
              el("button").cls("ghost").text("Reset to default").on("click", [s](Event&) {
                // Changes only the working prompt; the preferences stay as they are until Save
                // prompt is clicked.
                s.prompt.set(default_post_prompt());
              }),
              el("button").cls("ghost").text("Cancel").on("click", close),
              el("button").cls("primary").text("Save prompt").on("click", [s](Event&) { save_prompt(s); })))));
}

}  // namespace tv::share

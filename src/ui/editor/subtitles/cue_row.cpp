/*
 * Draws one subtitle line as draggable word chips and turns clicks, keys and drops into edits of
 * the subtitles. A drag starts by recording its source word, marks the rows it passes over, and
 * ends in a drop that moves words to a neighbouring line or splits them off into a new one. A
 * press and release without a drag seeks the player and opens the word editor, which commits on
 * Enter or on losing focus. The row renders from its props alone; only the open editor reads a
 * signal, the text being typed.
 */
#include "ui/editor/subtitles/cue_row.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "ui/editor/subtitles/subtitle_mutations.h"
#include "ui/editor/subtitles/subtitle_scripts.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Clamps before the cast: a value above the signed maximum would otherwise turn negative and lie
// before every playhead position.
std::int64_t row_ms(std::uint64_t v) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
}

// The end is exclusive, so of two words that meet at 500 only the second plays at 500. A word of
// zero length never plays.
bool plays(std::int64_t start, std::int64_t end, std::int64_t at) { return start <= at && at < end; }

// Called by both the drop handlers and dragend, so it must do no harm when run twice. It leaves
// drag_moved alone, which the next press resets.
void clear_drag(const CueEditState& s) {
  s.drag_source.set(std::nullopt);
  s.drop_half.set(std::nullopt);
  s.merge_hover.set(std::nullopt);
}

// The editor in place of a chip. A component of its own so that its mount
// focuses it (once, not on every keystroke's render).
struct WordEditorProps {
  std::size_t line = 0;
  std::size_t word = 0;
  SubtitleEditTarget target;
  CueEditState state;
  rx::Handle page;
  bool operator==(const WordEditorProps&) const = default;
};

El WordEditor(rx::Cx& cx, const WordEditorProps& p) {
  const std::string id = fmt::format("subtitle-word-editor-{}-{}", p.line, p.word);
  cx.effect([page = p.page, id] { page.run_script(word_focus_script(id)); });
  const auto L = p.line, i = p.word;
  auto target = p.target;
  auto state = p.state;
  auto page = p.page;
  const std::string& text = state.editor_text.read();
  return el("span").cls("word-chip-wrap word-edit-grow").children(
      el("span").cls("word-edit-sizer").text(text),
      el("input").cls("word-chip editing").attr("type", "text").id(id).value(text)
          .on("input", [state](rx::Event& e) { state.editor_text.set(e.value); })
          .on("keydown", [target, state, page, L, i](rx::Event& e) {
            if (e.key == "Enter") {
              page.run_script(scroll_lock_script());
              commit_word_edit(target, state, L, i);
            } else if (e.key == "Escape") {
              e.stop_propagation();
              page.run_script(scroll_lock_script());
              // Closes without committing. A blur that follows finds no open editor in
              // commit_word_edit, so the typed text is dropped.
              state.editing_word.set(std::nullopt);
            }
          })
          .on("blur", [target, state, page, L, i](rx::Event&) {
            page.run_script(scroll_lock_script());
            commit_word_edit(target, state, L, i);
          }));
}

El word_chip(std::size_t L, std::size_t i, const SubtitleWord& w, const CueRowContext& ctx,
             const std::optional<WordPos>& dragging, bool playing) {
  const auto& target = ctx.target;
  const auto& state = ctx.state;
  // Start and text are copied for the mouseup handler, which outlives the reference to the word.
  const std::uint64_t start = w.start_ms;
  const std::string text = w.text;
  return el("span").cls("word-chip-wrap").children(
      el("span").cls("word-chip-menu").children(
          el("button").cls("word-chip-menu-btn").text(w.hidden ? "Show" : "Hide")
              .on("click", [target, L, i](rx::Event& e) {
                e.stop_propagation();
                edit_subtitles(target, [&](SubtitlesFile& f) { toggle_word_hidden(f, L, i); });
              }),
          el("button").cls("word-chip-menu-btn danger").text("Delete")
              .on("click", [target, L, i](rx::Event& e) {
                e.stop_propagation();
                edit_subtitles(target, [&](SubtitlesFile& f) { delete_word(f, L, i); });
              })),
      el("span").cls(cue_chip_class(L, i, w, dragging, playing)).attr("draggable", "true")
          .text(w.text)
          .on("mousedown", [state](rx::Event&) { state.drag_moved.set(false); })
          .on("dragstart", [state, L, i](rx::Event&) {
            state.drag_source.set(WordPos{L, i});
            state.drag_moved.set(true);
          })
          .on("dragend", [state](rx::Event&) { clear_drag(state); })
          .on("mouseup", [state, seek = ctx.seek_request, L, i, start, text](rx::Event&) {
            if (state.drag_moved.peek()) return;
            // Since a word's start is inclusive, a word of any length counts as playing at the
            // position sought here.
            seek.set(row_ms(start));
            open_word_editor(state, WordPos{L, i}, text);
          }));
}

El insert_slot(std::size_t L, std::size_t i, const CueRowContext& ctx) {
  return el("span").cls("word-insert-slot").key(fmt::format("ins-{}-{}", L, i)).child(
      el("button").cls("word-insert-btn").attr("title", "Insert word").text("+")
          .on("click", [target = ctx.target, state = ctx.state, L, i](rx::Event& e) {
            e.stop_propagation();
            bool inserted = false;
            // The flag is filled through a reference, so this relies on the mutation running
            // before edit_subtitles returns. The editor opens only if a word was added, at the
            // place after word i: inserting after word 2 opens word 3.
            edit_subtitles(target, [&](SubtitlesFile& f) { inserted = insert_word_after(f, L, i); });
            if (inserted) open_word_editor(state, WordPos{L, i + 1}, "");
          }));
}

// The top or bottom half of row L: a drop there starts a new line at its slot.
El drop_half(std::size_t L, bool top, bool valid, bool hover, const CueEditState& state,
             const SubtitleEditTarget& target) {
  const std::optional<DropHalf> here = DropHalf{L, top};
  const std::string cls = fmt::format("cue-drop-half {}{}{}", top ? "top" : "bottom",
                                      valid ? "" : " invalid", hover ? " hover" : "");
  // Slots count the gaps between lines: the top half of row 3 is slot 3, its bottom half slot 4,
  // the same gap as the top of row 4.
  const std::size_t slot = top ? L : L + 1;
  return el("div").cls(cls)
      .on("dragenter", [state, here, valid](rx::Event& e) {
        if (!valid) return;
        e.stop_propagation();
        // A new-line mark and a merge mark exclude each other, so setting one clears the other.
        state.drop_half.set(here);
        state.merge_hover.set(std::nullopt);
      })
      .on("dragleave", [state, here, valid](rx::Event& e) {
        if (!valid) return;
        e.stop_propagation();
        // The browser sends dragenter for the next element before dragleave for this one. The mark
        // may already belong to another half by now and must then stay.
        if (state.drop_half.peek() == here) {
          state.drop_half.set(std::nullopt);
          state.merge_hover.set(std::nullopt);
        }
      })
      .on("dragover", [valid](rx::Event& e) {
        // A valid half keeps the event from the row, whose own dragover would mark it as a merge
        // target at the same time.
        if (valid) e.stop_propagation();
      }, rx::kPreventDefault)
      .on("drop", [state, target, slot](rx::Event& e) {
        // Kept from the row, whose drop handler means a merge and not a new line.
        e.stop_propagation();
        const auto source = state.drag_source.peek();
        // Without a source the thing dropped is not one of the word chips, such as a file from the
        // desktop.
        if (!source) return;
        edit_subtitles(target, [&](SubtitlesFile& f) {
          split_to_new_line(f, source->line, source->word, slot);
        });
        clear_drag(state);
      }, rx::kPreventDefault);
}

}  // namespace

CueDropValidity cue_drop_validity(std::size_t L, const std::optional<WordPos>& dragging) {
  if (!dragging) return {};
  const std::size_t S = dragging->line;
  return {L + 1 == S || L == S + 1, L == S || L == S + 1, L + 1 == S || L == S};
}

// An invalid body wins over a merge mark, so the two classes never meet; "active" can join either.
std::string cue_row_class(std::size_t L, bool body_valid, const std::optional<std::size_t>& merge_hover,
                          bool playing) {
  std::string cls = !body_valid ? "cue-row body-invalid"
                    : merge_hover == L ? "cue-row merge-target"
                                       : "cue-row";
  if (playing) cls += " active";
  return cls;
}

std::string cue_chip_class(std::size_t L, std::size_t i, const SubtitleWord& w,
                           const std::optional<WordPos>& dragging, bool playing) {
  std::string cls = w.hidden ? "word-chip hidden" : "word-chip";
  // Marks the other words of the source line, before and after the dragged one, but not the
  // dragged chip itself.
  if (dragging && dragging->line == L && dragging->word != i) cls += " carried";
  if (playing) cls += " active";
  return cls;
}

void commit_word_edit(const SubtitleEditTarget& target, const CueEditState& state,
                      std::size_t line, std::size_t word) {
  const auto open = state.editing_word.peek();
  if (!open || open->line != line || open->word != word) return;
  // The edit is tried on a copy, so an outcome other than Save leaves the shared subtitles as they
  // were.
  SubtitlesFile copy = target.subtitles.peek();
  const WordEditOutcome outcome = apply_word_edit(copy, line, word, state.editor_text.peek());
  // Closed whatever the outcome, and before saving, so that a blur arriving from here on stops at
  // the check above.
  state.editing_word.set(std::nullopt);
  if (outcome == WordEditOutcome::Save) save_subtitles_edit(target, copy);
}

RowPlayback row_playback(const SubtitleLine& line, std::int64_t source_ms) {
  RowPlayback out;
  if (line.words.empty()) return out;
  // The row spans from its first word's start to its last word's end, pauses included. With words
  // at 100 to 200 and 300 to 400, position 250 plays the row but no word.
  out.row = plays(row_ms(line.words.front().start_ms), row_ms(line.words.back().end_ms), source_ms);
  // Overlapping words can all play at once. Walking by index keeps the list ascending, which the
  // binary search in CueRow depends on.
  for (std::size_t i = 0; i < line.words.size(); ++i)
    if (plays(row_ms(line.words[i].start_ms), row_ms(line.words[i].end_ms), source_ms)) out.words.push_back(i);
  return out;
}

// Must be called while the step renders, since its reads make that render follow the drag, hover
// and editor signals.
CueRowProps cue_row_props(std::size_t L, const SubtitleLine& line, const CueRowContext& ctx,
                          std::int64_t source_ms) {
  const auto& s = ctx.state;
  CueRowProps p{L, line, ctx, row_playback(line, source_ms), s.drag_source.read(),
                s.merge_hover.read() == L, std::nullopt, std::nullopt};
  // The hover half and the edited word are filled only for their own line, so a change on another
  // line leaves these props equal. With no value, neither half is drawn as hovered.
  if (const auto& half = s.drop_half.read(); half && half->line == L) p.hover_half = half->top;
  if (const auto& e = s.editing_word.read(); e && e->line == L) p.editing = e->word;
  return p;
}

El CueRow(rx::Cx&, const CueRowProps& p) {
  const std::size_t L = p.line_index;
  const SubtitleLine& line = p.line;
  const auto& ctx = p.ctx;
  const auto& state = ctx.state;
  const auto& target = ctx.target;
  const CueDropValidity valid = cue_drop_validity(L, p.dragging);
  // Also true for a line without words, whose toggle then says "Show".
  const bool all_hidden = std::all_of(line.words.begin(), line.words.end(),
                                      [](const SubtitleWord& w) { return w.hidden; });

  std::vector<El> words;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    El word = p.editing == i
                  ? rx::component(WordEditor, WordEditorProps{L, i, target, state, ctx.page}, "WordEditor")
                  : word_chip(L, i, line.words[i], ctx, p.dragging,
                              std::binary_search(p.playback.words.begin(), p.playback.words.end(), i));
    std::vector<El> group{std::move(word)};
    // Slots stand only between words, so three words get two and the last word has none after it.
    if (i + 1 < line.words.size()) group.push_back(insert_slot(L, i, ctx));
    words.push_back(rx::fragment(std::move(group)).key(fmt::format("{}-{}", L, i)));
  }

  const bool body_valid = valid.body;
  const std::optional<std::size_t> merge = p.merge_here ? std::optional<std::size_t>(L) : std::nullopt;
  return el("div").cls(cue_row_class(L, valid.body, merge, p.playback.row))
      .attr("data-line-idx", std::to_string(L))
      .on("dragover", [state, L, body_valid](rx::Event&) {
        // dragover repeats while the pointer rests, so the signal is set only on a change.
        // Preventing the event's default is what lets the browser deliver a drop here.
        if (body_valid && state.merge_hover.peek() != L) state.merge_hover.set(L);
      }, rx::kPreventDefault)
      .on("dragleave", [state, L](rx::Event&) {
        // Clears the mark only if it is still this row's, as the pointer may already have marked
        // another.
        if (state.merge_hover.peek() == L) state.merge_hover.set(std::nullopt);
      })
      .on("drop", [state, target, L](rx::Event&) {
        const auto source = state.drag_source.peek();
        // Dropping on the source line moves nothing; the chip's dragend then clears the marks.
        if (!source || source->line == L) return;
        edit_subtitles(target, [&](SubtitlesFile& f) { move_words(f, source->line, source->word, L); });
        clear_drag(state);
      }, rx::kPreventDefault)
      .children(
          drop_half(L, true, valid.top, p.hover_half == true, state, target),
          drop_half(L, false, valid.bottom, p.hover_half == false, state, target),
          el("span").cls("cue-time").child(
              el("button").cls("cue-line-toggle").attr("title", all_hidden ? "Show line" : "Hide line")
                  .text(all_hidden ? "Show" : "Hide")
                  .on("click", [target, L](rx::Event& e) {
                    e.stop_propagation();
                    edit_subtitles(target, [&](SubtitlesFile& f) { toggle_line_hidden(f, L); });
                  })),
          el("div").cls("cue-words").children_list(std::move(words)));
}

}  // namespace tv

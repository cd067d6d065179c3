#pragma once
// The word-editing and drag state that every cue row of the subtitles step
// shares: made once by the step, read and written by the rows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "reactive/signal.h"

namespace tv {

struct WordPos {
  std::size_t line = 0;
  std::size_t word = 0;
  bool operator==(const WordPos&) const = default;
};
// The new-line drop area under the pointer: the top or bottom half of a row.
struct DropHalf {
  std::size_t line = 0;
  bool top = true;
  bool operator==(const DropHalf&) const = default;
};

struct CueEditState {
  // The word whose inline editor is open, and what that editor shows so far:
  // apart, so that a keystroke renders the editor alone, not the step.
  rx::Signal<std::optional<WordPos>> editing_word;
  rx::Signal<std::string> editor_text;
  rx::Signal<std::optional<WordPos>> drag_source;
  rx::Signal<std::optional<DropHalf>> drop_half;
  rx::Signal<std::optional<std::size_t>> merge_hover;
  // Set when a native drag starts, cleared by a press on a word: a release
  // opens the editor only when no drag happened since the press.
  rx::Signal<bool> drag_moved{false};
  bool operator==(const CueEditState&) const = default;
};

// Opens the inline editor on `at`, showing `text`.
inline void open_word_editor(const CueEditState& s, WordPos at, std::string text) {
  s.editor_text.set(std::move(text));
  s.editing_word.set(at);
}

}  // namespace tv

#pragma once
// The word-editing and drag state that every cue row of the subtitles step
// shares: made once by the step, read and written by the rows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "reactive/signal.h"

namespace tv {

struct WordEditing {
  std::size_t line = 0;
  std::size_t word = 0;
  std::string text;  // what the editor shows so far
  bool operator==(const WordEditing&) const = default;
};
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
  rx::Signal<std::optional<WordEditing>> editing_word;
  rx::Signal<std::optional<WordPos>> drag_source;
  rx::Signal<std::optional<DropHalf>> drop_half;
  rx::Signal<std::optional<std::size_t>> merge_hover;
  // Set when a native drag starts, cleared by a press on a word: a release
  // opens the editor only when no drag happened since the press.
  rx::Signal<bool> drag_moved{false};
  bool operator==(const CueEditState&) const = default;
};

}  // namespace tv

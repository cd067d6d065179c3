#pragma once
// One cue of the subtitles step: a subtitle line as a row of word chips with
// the inline word editor, the hide/delete menu, the "+" insert slots, the
// line toggle and the drag-and-drop targets for moving words between lines.
// Every change goes through the mutations and is saved at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "clips/subtitles_file.h"
#include "reactive/reactive.h"
#include "ui/editor/subtitles/cue_edit_state.h"
#include "ui/editor/subtitles/subtitle_edit_saver.h"

namespace tv {

struct CueRowContext {
  SubtitleEditTarget target;
  CueEditState state;
  std::int64_t source_ms = 0;  // the player's position: marks the active word and row
  rx::Signal<std::optional<std::int64_t>> seek_request;
  rx::Handle page;  // runs the focus and scroll-lock scripts
};

// Which parts of row `line` take a drop while the word `dragging` is dragged
// (none: no drag, everything valid).
struct CueDropValidity {
  bool body = true;
  bool top = true;
  bool bottom = true;
};
CueDropValidity cue_drop_validity(std::size_t line, const std::optional<WordPos>& dragging);

std::string cue_row_class(std::size_t line, const SubtitleLine& words, bool body_valid,
                          const std::optional<std::size_t>& merge_hover, std::int64_t source_ms);
std::string cue_chip_class(std::size_t line, std::size_t word, const SubtitleWord& w,
                           const std::optional<WordPos>& dragging, std::int64_t source_ms);

rx::El render_cue_row(std::size_t line_index, const SubtitleLine& line, const CueRowContext& ctx);

// The inline editor's commit for word (line, word): nothing unless the editor
// is still open on that word (so the blur after Enter changes nothing).
void commit_word_edit(const SubtitleEditTarget& target, const CueEditState& state,
                      std::size_t line, std::size_t word);

}  // namespace tv

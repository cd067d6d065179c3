#pragma once
// One cue of the subtitles step: a subtitle line as a row of word chips with
// the inline word editor, the hide/delete menu, the "+" insert slots, the
// line toggle and the drag-and-drop targets for moving words between lines.
// Every change goes through the mutations and is saved at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clips/subtitles_file.h"
#include "reactive/reactive.h"
#include "ui/editor/subtitles/cue_edit_state.h"
#include "ui/editor/subtitles/subtitle_edit_saver.h"

namespace tv {

struct CueRowContext {
  SubtitleEditTarget target;
  CueEditState state;
  rx::Signal<std::optional<std::int64_t>> seek_request;
  rx::Handle page;  // runs the focus and scroll-lock scripts
  bool operator==(const CueRowContext&) const = default;
};

// What of a row plays at the player's position: the row itself (the
// position lies within its words' span) and which of its words. It changes
// only when the playhead reaches another word, not on every tick.
struct RowPlayback {
  bool row = false;
  std::vector<std::size_t> words;  // ascending
  bool operator==(const RowPlayback&) const = default;
};
RowPlayback row_playback(const SubtitleLine& line, std::int64_t source_ms);

// What one row shows, taken from the shared state by the step: a row whose
// props did not change is not rendered again, so an edit, a keystroke in the
// editor or the playhead moving on redraws only the rows they concern.
struct CueRowProps {
  std::size_t line_index = 0;
  SubtitleLine line;
  CueRowContext ctx;
  RowPlayback playback;
  std::optional<WordPos> dragging;
  bool merge_here = false;
  std::optional<bool> hover_half;  // top (true) or bottom half hovered
  std::optional<std::size_t> editing;  // the word of this line whose editor is open
  bool operator==(const CueRowProps&) const = default;
};
CueRowProps cue_row_props(std::size_t line_index, const SubtitleLine& line, const CueRowContext& ctx,
                          std::int64_t source_ms);

// Which parts of row `line` take a drop while the word `dragging` is dragged
// (none: no drag, everything valid).
struct CueDropValidity {
  bool body = true;
  bool top = true;
  bool bottom = true;
};
CueDropValidity cue_drop_validity(std::size_t line, const std::optional<WordPos>& dragging);

std::string cue_row_class(std::size_t line, bool body_valid, const std::optional<std::size_t>& merge_hover,
                          bool playing);
std::string cue_chip_class(std::size_t line, std::size_t word, const SubtitleWord& w,
                           const std::optional<WordPos>& dragging, bool playing);

rx::El CueRow(rx::Cx& cx, const CueRowProps& props);

// The inline editor's commit for word (line, word): nothing unless the editor
// is still open on that word (so the blur after Enter changes nothing).
void commit_word_edit(const SubtitleEditTarget& target, const CueEditState& state,
                      std::size_t line, std::size_t word);

}  // namespace tv

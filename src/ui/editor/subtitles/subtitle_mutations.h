#pragma once
// The word-level edits of the subtitles step, on a file in memory. Lines and
// words are addressed by position; indices past the end change nothing, and
// no edit leaves a line without words behind. Saving is the caller's
// (subtitle_edit_saver.h), so these stay plain functions of their file.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "clips/subtitles_file.h"

namespace tv {

void toggle_word_hidden(SubtitlesFile& file, std::size_t line, std::size_t word);
// All words hidden: shows them all; otherwise hides them all.
void toggle_line_hidden(SubtitlesFile& file, std::size_t line);
void delete_word(SubtitlesFile& file, std::size_t line, std::size_t word);

// An empty word between `word` and `word + 1`; false when there is no such
// gap (out of range, or after a line's last word). Without a gap between the
// two words the new one takes up to 100 ms from the start of the next; a next
// word that ends at or before the gap's start is left as it is and the new
// word has no length.
bool insert_word_after(SubtitlesFile& file, std::size_t line, std::size_t word);

// [start, end) of each piece when a word over [start, end) is cut into pieces
// of these character counts: each takes its share by length (at least 1 ms),
// the last one runs to `end`.
std::vector<std::pair<std::uint64_t, std::uint64_t>> split_word_times(
    std::uint64_t start_ms, std::uint64_t end_ms, const std::vector<std::size_t>& lengths);

// What committing the inline editor's text did.
enum class WordEditOutcome {
  Save,  // text replaced, word split, empty new word removed (or a stale index)
  Skip,  // an emptied text on a word that has one (or a stale index): no write
};
// The editor's text for word (line, word): trimmed; one token replaces the
// text, several replace the word by timed words; an empty text removes the
// word only when its stored text is empty too (a word just inserted).
WordEditOutcome apply_word_edit(SubtitlesFile& file, std::size_t line, std::size_t word,
                                std::string_view text);

// Word `word` of line `from` dropped on the body of the line above (its
// prefix up to the word moves to that line's end) or below (its suffix moves
// to that line's front). Any other target changes nothing.
void move_words(SubtitlesFile& file, std::size_t from, std::size_t word, std::size_t to);

// Word `word` of line `from` dropped on new-line slot `slot`: slot `from`
// makes a line of the prefix before the source line, slot `from + 1` one of
// the suffix after it. Any other slot changes nothing.
void split_to_new_line(SubtitlesFile& file, std::size_t from, std::size_t word,
                       std::size_t slot);

}  // namespace tv

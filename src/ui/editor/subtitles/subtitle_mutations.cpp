/*
 * Edits a subtitles file in memory: words are hidden, deleted, inserted, retyped or moved between
 * lines. Each edit checks its positions first, and one that empties a line also removes it, which
 * shifts the later lines, so positions held from before an edit may no longer fit. Moves and line
 * splits cut a range of words out of a line with one helper, and retyped text of several tokens
 * shares out the old word's time in proportion to length.
 */
#include "ui/editor/subtitles/subtitle_mutations.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/unicode.h"

namespace tv {

namespace {

using Words = std::vector<SubtitleWord>;

// The line is tested first, so the second half never indexes past the lines.
bool has_word(const SubtitlesFile& file, std::size_t line, std::size_t word) {
  return line < file.lines.size() && word < file.lines[line].words.size();
}

void drop_line_if_empty(SubtitlesFile& file, std::size_t line) {
  if (line < file.lines.size() && file.lines[line].words.empty())
    file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(line));
}

// Takes words [first, last) out of a line.
Words take(Words& words, std::size_t first, std::size_t last) {
  // Nothing is checked here: the caller must keep first <= last <= words.size(). The erase then
  // removes the moved-from words left in the line.
  const auto b = words.begin() + static_cast<std::ptrdiff_t>(first);
  const auto e = words.begin() + static_cast<std::ptrdiff_t>(last);
  Words taken(std::make_move_iterator(b), std::make_move_iterator(e));
  words.erase(b, e);
  return taken;
}

}  // namespace

void toggle_word_hidden(SubtitlesFile& file, std::size_t line, std::size_t word) {
  if (!has_word(file, line, word)) return;
  auto& w = file.lines[line].words[word];
  w.hidden = !w.hidden;
}

void toggle_line_hidden(SubtitlesFile& file, std::size_t line) {
  if (line >= file.lines.size()) return;
  auto& words = file.lines[line].words;
  // A line with mixed words is hidden entirely first; the next toggle shows all of it, so the
  // earlier per-word choices are lost.
  const bool all_hidden =
      std::all_of(words.begin(), words.end(), [](const SubtitleWord& w) { return w.hidden; });
  for (auto& w : words) w.hidden = !all_hidden;
}

void delete_word(SubtitlesFile& file, std::size_t line, std::size_t word) {
  if (has_word(file, line, word))
    file.lines[line].words.erase(file.lines[line].words.begin() + static_cast<std::ptrdiff_t>(word));
  // Runs even when the word index was out of range, so a line that was already empty goes as well.
  drop_line_if_empty(file, line);
}

bool insert_word_after(SubtitlesFile& file, std::size_t line, std::size_t word) {
  // Asking for the following word also proves that `word` itself exists.
  if (!has_word(file, line, word + 1)) return false;
  auto& words = file.lines[line].words;
  const std::uint64_t a = words[word].end_ms;
  SubtitleWord& next = words[word + 1];
  std::uint64_t b = next.start_ms;
  // With words [500, 500 + 0) excluded, take [0, 500) and [500, 900): the new word gets [500, 600)
  // and the next becomes [600, 900). A next word of only 60 ms gives up all its time.
  if (b <= a) {
    // Borrow up to 100 ms from the next word, never past its end: a next word
    // that ends by `a` keeps its times and the new word is [a, a).
    b = next.end_ms > a ? a + std::min<std::uint64_t>(100, next.end_ms - a) : a;
    if (next.end_ms > a) next.start_ms = b;
  }
  // The insert comes last, because it may move the storage and leave `next` dangling.
  words.insert(words.begin() + static_cast<std::ptrdiff_t>(word + 1), SubtitleWord{a, b, "", false});
  return true;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> split_word_times(
    std::uint64_t start_ms, std::uint64_t end_ms, const std::vector<std::size_t>& lengths) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (lengths.empty()) return out;
  const std::uint64_t span = end_ms > start_ms ? end_ms - start_ms : 1;
  std::uint64_t total = 0;
  // An empty piece weighs 1, so the total is never zero when it divides below.
  for (std::size_t n : lengths) total += std::max<std::size_t>(1, n);
  std::uint64_t cursor = start_ms;
  for (std::size_t k = 0; k + 1 < lengths.size(); ++k) {
    const std::uint64_t weight = std::max<std::size_t>(1, lengths[k]);
    // weight × span / total without the product overflowing.
    const std::uint64_t share = span / total * weight + span % total * weight / total;
    // Over [0, 100) with lengths 5 and 1, the first share is 16 * 5 + 4 * 5 / 6 = 83, giving [0,
    // 83) and [83, 100). The cap at end_ms means that with more pieces than milliseconds the later
    // ones have no length.
    const std::uint64_t end = std::min(end_ms, cursor + std::max<std::uint64_t>(1, share));
    out.emplace_back(cursor, end);
    cursor = end;
  }
  out.emplace_back(cursor, end_ms);
  return out;
}

WordEditOutcome apply_word_edit(SubtitlesFile& file, std::size_t line, std::size_t word,
                                std::string_view text) {
  const std::string_view trimmed = base::text::trim(text);
  if (trimmed.empty()) {
    // Only a word never filled goes: clearing a word's text is not a delete.
    if (!has_word(file, line, word) || !file.lines[line].words[word].text.empty())
      return WordEditOutcome::Skip;
    delete_word(file, line, word);
    return WordEditOutcome::Save;
  }
  if (!has_word(file, line, word)) return WordEditOutcome::Save;
  auto& words = file.lines[line].words;
  const auto tokens = base::text::split_white_space(trimmed);
  if (tokens.size() == 1) {
    // Only the text changes; the word keeps its times and its hidden flag.
    words[word].text = std::string(trimmed);
    return WordEditOutcome::Save;
  }
  std::vector<std::size_t> lengths;
  for (auto t : tokens) lengths.push_back(base::text::count_chars(t));
  // A copy, because the original is erased before its pieces go in. Each piece inherits its hidden
  // flag.
  const SubtitleWord old = words[word];
  const auto times = split_word_times(old.start_ms, old.end_ms, lengths);
  Words pieces;
  for (std::size_t k = 0; k < tokens.size(); ++k)
    pieces.push_back({times[k].first, times[k].second, std::string(tokens[k]), old.hidden});
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(word));
  words.insert(words.begin() + static_cast<std::ptrdiff_t>(word), pieces.begin(), pieces.end());
  return WordEditOutcome::Save;
}

void move_words(SubtitlesFile& file, std::size_t from, std::size_t word, std::size_t to) {
  if (!has_word(file, from, word) || to >= file.lines.size()) return;
  auto& source = file.lines[from].words;
  // Only neighbouring lines qualify, and whole prefixes or suffixes move, so the words stay in the
  // same overall order. Dropping word 1 of "A B C" on the line above sends "A B" there and leaves
  // "C".
  if (to + 1 == from) {
    Words prefix = take(source, 0, word + 1);
    auto& target = file.lines[to].words;
    target.insert(target.end(), prefix.begin(), prefix.end());
  } else if (to == from + 1) {
    Words suffix = take(source, word, source.size());
    auto& target = file.lines[to].words;
    target.insert(target.begin(), suffix.begin(), suffix.end());
  } else {
    return;
  }
  // Left until both references into the lines are done with, since erasing a line shifts the
  // others.
  drop_line_if_empty(file, from);
}

void split_to_new_line(SubtitlesFile& file, std::size_t from, std::size_t word,
                       std::size_t slot) {
  if (!has_word(file, from, word) || (slot != from && slot != from + 1)) return;
  auto& source = file.lines[from].words;
  const bool after = slot == from + 1;
  // The words are taken out before the new line is inserted, because that insert can invalidate
  // `source`.
  SubtitleLine moved{after ? take(source, word, source.size()) : take(source, 0, word + 1)};
  file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(slot), std::move(moved));
  // A line inserted in front pushes the source down to from + 1. If all its words moved, the
  // source is removed and the lines end up grouped as before.
  drop_line_if_empty(file, after ? from : from + 1);
}

}  // namespace tv

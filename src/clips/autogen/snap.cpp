/*
 * Finds a quoted passage among the timed words by matching its opening and then its closing phrase
 * against normalised tokens.
 */
#include "clips/autogen/snap.h"

#include "media/phrase_match.h"

namespace tv {

// Keeps one entry per word, even if a token normalises to nothing, so an index into this list is
// also an index into the words.
std::vector<std::string> normalized_words(const std::vector<SlimWord>& words) {
  std::vector<std::string> normalized;
  normalized.reserve(words.size());
  for (const auto& w : words) normalized.push_back(normalize_match_token(w.text));
  return normalized;
}

std::optional<SnappedSpan> snap_topic(std::string_view first_words, std::string_view last_words,
                                      const std::vector<SlimWord>& words, std::size_t from) {
  return snap_topic(first_words, last_words, words, normalized_words(words), from);
}

std::optional<SnappedSpan> snap_topic(std::string_view first_words, std::string_view last_words,
                                      const std::vector<SlimWord>& words,
                                      const std::vector<std::string>& normalized,
                                      std::size_t from) {
  const auto opening = phrase_to_norm_words(first_words);
  const auto closing = phrase_to_norm_words(last_words);
  if (opening.empty() || closing.empty()) return std::nullopt;

  const auto first = match_anchor_phrase(opening, normalized, from);
  if (!first) return std::nullopt;
  // Searching from one word past the opening's start keeps the end from preceding the start, yet
  // lets the two quotes overlap in a short passage.
  const auto last = match_anchor_phrase(closing, normalized, first->first + 1);
  if (!last) return std::nullopt;
  return SnappedSpan{first->first, last->last, words[first->first].start_ms,
                     words[last->last].end_ms};
}

}  // namespace tv

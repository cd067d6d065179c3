#pragma once
// A diagnostic of the transcript feed: runs of three words that come back
// within eight seconds, the mark of a recogniser that heard a passage twice.
// It only writes log lines.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"

namespace tv {

struct TripleWord {
  std::string text;  // trimmed, stripped of non-alphanumerics at both ends, lower-cased
  std::int64_t start_ms = 0;
};

// Word i of a transcript's "words": an object with a string "w" and an
// integer "s"; anything else is missing.
std::optional<TripleWord> transcript_word_at(const base::json::Json& words, std::size_t i);

// Writes "[diag/dup-words] ..." lines: each repeat (at most 30) and a total,
// or the no-repeats line with the number of words.
void log_repeated_word_triples(const base::json::Json& words);

}  // namespace tv

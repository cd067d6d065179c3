#pragma once
// A model's quoted topic turned into a range of timed transcript words.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// One timed transcript word as clip generation reads it; its index in the
// list is the word index that clips store.
struct SlimWord {
  std::string text;  // never empty
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool operator==(const SlimWord&) const = default;
};

struct SnappedSpan {
  std::size_t start_word = 0;  // always < end_word
  std::size_t end_word = 0;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool operator==(const SnappedSpan&) const = default;
};

// From the first found word of `first_words` (searched at or after `from`)
// to the last found word of `last_words` (searched from one word after the
// first). Nothing (a snap miss) when either quote is empty or not matched.
std::optional<SnappedSpan> snap_topic(std::string_view first_words, std::string_view last_words,
                                      const std::vector<SlimWord>& words, std::size_t from);

// The same with the words' match tokens computed once for a whole run
// (`normalized[i]` is normalize_match_token of `words[i].text`).
std::optional<SnappedSpan> snap_topic(std::string_view first_words, std::string_view last_words,
                                      const std::vector<SlimWord>& words,
                                      const std::vector<std::string>& normalized,
                                      std::size_t from);

// normalize_match_token of every word, index for index.
std::vector<std::string> normalized_words(const std::vector<SlimWord>& words);

}  // namespace tv

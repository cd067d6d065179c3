#pragma once
// Passages of a transcript that make clips: topic segments fitted to a
// clip's length, the best of them by how sharply they begin and end and how
// closely their sentences hang together, each quoted by its first and last
// words so that the program can find it again among the timed words.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

struct ClipTopic {
  std::string first_words;  // verbatim runs of the text's words
  std::string last_words;
  std::size_t begin = 0;  // the passage's bytes in the text
  std::size_t end = 0;
};

struct ClipLength {
  // The text carries no timings: speech is taken at an ordinary speaking
  // rate of 150 words a minute.
  double words_per_second = 2.5;
  double min_seconds = 20;
  double max_seconds = 90;
};

// Exactly `wanted` passages in text order when the text has that many units
// (sentences, or runs of words when it has no sentence marks), fewer
// otherwise; none overlap. With fewer topics than `wanted`, the longest
// passages are divided further at their weakest inner points. Passages start
// and end at sentence ends when the text has them. Deterministic.
std::vector<ClipTopic> clip_topics(std::string_view text, std::size_t wanted,
                                   const ClipLength& length = {});

}  // namespace localbackend::language

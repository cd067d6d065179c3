#pragma once
// Subtitle words cut into sentences, line breaks ignored, for the passes that
// send one sentence at a time.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "clips/subtitles_file.h"

namespace tv {

using WordPosition = std::pair<std::size_t, std::size_t>;  // (line, word)

struct SubtitleSentence {
  std::vector<WordPosition> words;  // hidden words included, in reading order
  std::string text;                 // their texts joined by single spaces
};

// Ends after every word that closes a sentence (is_sentence_end); the words
// after the last such word form a final sentence.
std::vector<SubtitleSentence> split_sentences(const std::vector<SubtitleLine>& lines);

// The texts at `positions`, joined by single spaces.
std::string joined_text(const std::vector<SubtitleLine>& lines,
                        const std::vector<WordPosition>& positions);

}  // namespace tv

/*
 * Cuts timed words into sentences across line breaks and joins chosen words into text for the
 * model. Both work on (line, word) positions, which lead from a reply back to the timed words as
 * long as the lines keep their shape.
 */
#include "clips/subtitle_passes/sentences.h"

#include "clips/subtitle_lines.h"

namespace tv {

std::string joined_text(const std::vector<SubtitleLine>& lines,
                        const std::vector<WordPosition>& positions) {
  std::string text;
  for (const auto& [l, w] : positions) {
    // Testing the text built so far means empty words at the front add no space.
    if (!text.empty()) text += ' ';
    text += lines[l].words[w].text;
  }
  return text;
}

std::vector<SubtitleSentence> split_sentences(const std::vector<SubtitleLine>& lines) {
  std::vector<SubtitleSentence> sentences;
  SubtitleSentence current;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (std::size_t w = 0; w < lines[l].words.size(); ++w) {
      current.words.emplace_back(l, w);
      if (is_sentence_end(lines[l].words[w].text)) {
        sentences.push_back(std::move(current));
        current = {};
      }
    }
  }
  if (!current.words.empty()) sentences.push_back(std::move(current));
  for (auto& s : sentences) s.text = joined_text(lines, s.words);
  return sentences;
}

}  // namespace tv

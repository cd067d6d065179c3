/*
 * Finds paragraph starts by gathering the pauses after sentence ends, taking their median as the
 * speaker's habit, and testing each such pause against one threshold.
 */
#include "language/paragraph_breaks.h"

#include <algorithm>

#include "language/median.h"

namespace localbackend::language {

std::vector<bool> paragraph_breaks(const std::vector<SpokenWord>& words, const std::vector<bool>& ends,
                                   const ParagraphRule& rule) {
  std::vector<bool> out(words.size(), false);
  auto pause_before = [&](std::size_t i) {
    // Overlapping word times give a negative gap, which the unsigned cast would turn into a huge
    // pause, so it counts as zero.
    return static_cast<std::size_t>(std::max<std::int64_t>(0, words[i].start_ms - words[i - 1].end_ms));
  };
  std::vector<std::size_t> between_sentences;
  for (std::size_t i = 1; i < words.size() && i <= ends.size(); ++i)
    if (ends[i - 1]) between_sentences.push_back(pause_before(i));
  const bool judged = between_sentences.size() >= rule.ends_to_judge;
  const double usual = median_of(between_sentences);
  const double least = judged ? std::max(static_cast<double>(rule.least_ms), rule.over_usual * usual)
                              : static_cast<double>(rule.unjudged_ms);
  // With the default rule and enough sentence ends, a usual pause of 300 ms gives 500, 900 gives
  // 1350, and 1600 gives 2400, capped at 2000.
  const double threshold = std::min(least, static_cast<double>(rule.always_ms));
  for (std::size_t i = 1; i < words.size() && i <= ends.size(); ++i)
    out[i] = ends[i - 1] && static_cast<double>(pause_before(i)) >= threshold;
  return out;
}

}  // namespace localbackend::language

/*
 * Computes what the trim step shows for a range: each word's class, the slice of transcript around
 * the range, and the bar's window with its fill insets. trim_strip builds on classify_word, while
 * trim_bar uses just the outer ends of the transcript. Both expect the words in time order.
 */
#include "ui/editor/trim/trim_maths.h"

#include <algorithm>


namespace tv {

// Only a word wholly within the range is In. The start is tested first, so a word at 900–5000
// against the range 1000–4000 counts as OutBefore although it overruns both ends.
WordPlace classify_word(std::int64_t word_start, std::int64_t word_end, std::int64_t start,
                        std::int64_t end) {
  if (word_start < start) return WordPlace::OutBefore;
  if (word_end > end) return WordPlace::OutAfter;
  return WordPlace::In;
}

TrimStrip trim_strip(const std::vector<SourceWord>& words, std::int64_t start, std::int64_t end) {
  TrimStrip s;
  if (words.empty()) return s;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (classify_word(words[i].start_ms, words[i].end_ms, start, end) != WordPlace::In) continue;
    if (!s.has_inside) s.first_inside = i;
    s.last_inside = i;
    s.has_inside = true;
  }
  s.empty = false;
  // The comparison prevents unsigned wrap-around: a first inside word at 50 gives 0, one at 300
  // gives 180. With no word inside, both positions are still 0 and the strip shows the
  // transcript's beginning.
  s.from = s.first_inside < kTrimWindowWords ? 0 : s.first_inside - kTrimWindowWords;
  s.to = std::min(words.size() - 1, s.last_inside + kTrimWindowWords);
  s.ellipsis_before = s.first_inside > kTrimWindowWords;
  s.ellipsis_after = s.to + 1 < words.size();
  return s;
}

TrimBar trim_bar(const std::vector<SourceWord>& words, std::int64_t start, std::int64_t end) {
  const std::int64_t len = end - start;
  const std::int64_t pad = len < 2 ? 0 : len / 3;
  const std::int64_t first = words.empty() ? start : words.front().start_ms;
  const std::int64_t last = words.empty() ? end : words.back().end_ms;
  TrimBar b;
  // For the range 10000–19000 in a transcript spanning 8000–30000, pad is 3000, so lo is 8000 (cut
  // at the first word) and hi is 22000. The outer min and max keep the range inside the window
  // even when it reaches past the words.
  b.lo = std::min(start, std::max(start - pad, first));
  b.hi = std::max(end, std::min(last, end + pad));
  // At least 1, so an empty window cannot divide by zero.
  const std::int64_t span_ms = b.hi - b.lo < 2 ? 1 : b.hi - b.lo;
  const double span = static_cast<double>(span_ms);
  b.left_pct = std::clamp(static_cast<double>(start - b.lo) / span * 100.0, 0.0, 100.0);
  b.right_pct = std::clamp(static_cast<double>(b.hi - end) / span * 100.0, 0.0, 100.0);
  return b;
}

}  // namespace tv

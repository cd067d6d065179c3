#pragma once
// The trim step's arithmetic: which transcript words the strip shows and how
// each is classed against the range, the length text of the header, and the
// window of the source the trim bar spans.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/editor/editor_state.h"

namespace tv {

// Words shown on each side of the clip's words.
inline constexpr std::size_t kTrimWindowWords = 120;

enum class WordPlace { OutBefore, In, OutAfter };
// Before the range when it starts before it; else after when it ends after
// it; else inside. The page script applies the same rule while dragging.
WordPlace classify_word(std::int64_t word_start, std::int64_t word_end, std::int64_t start,
                        std::int64_t end);

struct TrimStrip {
  std::size_t from = 0, to = 0;  // inclusive word positions; empty when there are no words
  bool empty = true;
  // Positions of the first and last words inside the range, when any is.
  bool has_inside = false;
  std::size_t first_inside = 0, last_inside = 0;
  bool ellipsis_before = false, ellipsis_after = false;
};
TrimStrip trim_strip(const std::vector<SourceWord>& words, std::int64_t start, std::int64_t end);

struct TrimBar {
  std::int64_t lo = 0, hi = 0;
  double left_pct = 0, right_pct = 0;  // fill insets; handles at left and 100 - right
};
TrimBar trim_bar(const std::vector<SourceWord>& words, std::int64_t start, std::int64_t end);

}  // namespace tv

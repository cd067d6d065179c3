#pragma once
// When the overlay page's picture can change, read from the overlay data it
// was given: the page draws a time's caption from comparisons of the time
// with its shown words' starts, its lines' ends and its animation windows
// (overlay_runtime.js, computeDirtyKey), so two
// times with none of those marks between them (and neither inside an
// animation) show the same pixels. A playing clock then needs to reach the
// page only when it crosses a mark, instead of thirty times a second.

#include <cstdint>
#include <utility>
#include <vector>

#include "base/json.h"

namespace tv::player {

struct CaptionMarks {
  // The page draws something from every time (the timing readout, data it
  // cannot read).
  bool every_time = false;
  std::vector<double> marks;                        // sorted
  std::vector<std::pair<double, double>> animated;  // [from, to): the picture moves with the time
  double outro_from = -1;                           // the end card moves from here on; < 0: none
};

// Before the page has data it can be read from: every time counts.
inline CaptionMarks every_time_marks() {
  CaptionMarks m;
  m.every_time = true;
  return m;
}

// The marks of the page's overlay data (the object given to overlaySetData).
CaptionMarks caption_marks(const base::json::Json& data);

// True when the page shows the same picture at times a and b (ms).
bool same_caption(const CaptionMarks& m, std::int64_t a, std::int64_t b);

}  // namespace tv::player

#pragma once
// Stream timestamps and milliseconds. 128-bit intermediates, so absurd time
// bases from hostile files cannot overflow; results saturate to 64 bits.

#include <algorithm>
#include <cstdint>

namespace tv::player {

inline std::int64_t saturate_ms(__int128 v) {
  return static_cast<std::int64_t>(std::clamp<__int128>(v, INT64_MIN, INT64_MAX));
}

// ts x num x 1000 / den, truncated toward zero; 0 for a time base with a
// zero or negative part.
inline std::int64_t ts_to_ms(std::int64_t ts, int num, int den) {
  if (num <= 0 || den <= 0) return 0;
  return saturate_ms(static_cast<__int128>(ts) * num * 1000 / den);
}

// (ms x den / 1000) / num: a video-stream timestamp for seeking.
inline std::int64_t ms_to_ts(std::int64_t ms, int num, int den) {
  if (num <= 0 || den <= 0) return 0;
  return saturate_ms(static_cast<__int128>(ms) * den / 1000 / num);
}

}  // namespace tv::player

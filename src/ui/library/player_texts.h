#pragma once
// The library player's small texts and styles: the trim tool's time form and
// range label, the playback-rate button, the seek fill and the job progress
// label of the trim and crop tools.

#include <cstdint>
#include <string>

#include "render/trim_crop.h"

namespace tv {

// Whole minutes and seconds, minutes not capped: 3725 s is "62:05"; negative
// and NaN are "0:00".
std::string trim_time_text(double secs);

// "a → b (kept)" for the fractions a and b of `duration_secs`.
std::string trim_range_label(double a, double b, double duration_secs);

// "1×", "1.25×": the rate in its shortest decimal form.
std::string rate_label(double rate);
// The rate after `rate` in the cycle 1 → 1.25 → 1.5 → 1.75 → 2 → 1 (any
// rate is placed by its nearest step; NaN restarts at 1).
double next_rate(double rate);

// "transform: translateX(-75.000%)" for a quarter of the duration played:
// the fill slid left by what is still to play (the position in whole
// seconds, as the clock shows it, the played part clamped to 0..100 % and
// rounded down to a thousandth of the length; the end is full); slid out
// entirely while the duration is unknown.
std::string seek_fill_style(double position_secs, double duration_secs);

// "42% — 1m15s left", "42% — 9s left", or "42%" without an estimate.
std::string job_progress_label(const render::JobProgress& progress);

// The end of the play window: the duration, or the largest window while the
// duration is not known yet.
inline constexpr std::int64_t kOpenPlayWindowEndMs = 4611686018427387903;  // 2^62 − 1
std::int64_t play_window_end_ms(std::int64_t duration_ms);

}  // namespace tv

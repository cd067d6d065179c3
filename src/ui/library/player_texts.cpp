#include "ui/library/player_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace tv {

namespace {

// Whole seconds of a value that may be negative, NaN or absurdly large.
std::uint64_t whole_seconds(double secs) {
  if (!(secs > 0)) return 0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  return secs >= kMax ? std::numeric_limits<std::uint64_t>::max()
                      : static_cast<std::uint64_t>(secs);
}

}  // namespace

std::string trim_time_text(double secs) {
  const std::uint64_t s = whole_seconds(secs);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string trim_range_label(double a, double b, double duration_secs) {
  return fmt::format("{} \u2192 {} ({})", trim_time_text(a * duration_secs),
                     trim_time_text(b * duration_secs), trim_time_text((b - a) * duration_secs));
}

std::string rate_label(double rate) {
  return fmt::format("{}\u00d7", rate);
}

double next_rate(double rate) {
  if (rate < 1.125) return 1.25;
  if (rate < 1.375) return 1.5;
  if (rate < 1.625) return 1.75;
  if (rate < 1.875) return 2.0;
  return 1.0;  // also NaN, which compares false above
}

std::string seek_fill_style(double position_secs, double duration_secs) {
  if (!(duration_secs > 0)) return "transform: translateX(-100%)";
  // The fill is the track's whole width slid left out of the track's clip:
  // moving it lays nothing out and repaints nothing, its layer is only placed
  // again (a change of width laid out the strip and repainted it). Every
  // change still costs the page a composite of the whole window, done in
  // software here (a fill moving four times a second cost more than the
  // highlighted word and the clock together), so the fill moves with the
  // clock, in whole seconds of play, and in thousandths of the length,
  // whichever is coarser: the clock's change and the fill's are one frame of
  // the page a second, and for a long video the fill moves only as often as
  // it visibly grows (a thousandth is under a pixel of the player's column).
  // Small slack keeps a position on a second from falling to the one before;
  // the end shows a full fill whatever the length.
  const double shown = position_secs >= duration_secs ? duration_secs : std::floor(position_secs + 1e-6);
  double pct = shown / duration_secs * 100.0;
  pct = std::isnan(pct) ? 0.0 : std::clamp(pct, 0.0, 100.0);
  pct = std::floor(pct * 10.0 + 1e-6) / 10.0;
  return fmt::format("transform: translateX({:.3f}%)", pct - 100.0);
}

std::string job_progress_label(const render::JobProgress& progress) {
  const std::uint64_t pct = whole_seconds(progress.percent);
  if (!progress.has_eta) return fmt::format("{}%", pct);
  const std::uint64_t s = whole_seconds(progress.eta_secs);
  const std::string left = s < 60 ? fmt::format("{}s", s) : fmt::format("{}m{:02}s", s / 60, s % 60);
  return fmt::format("{}% \u2014 {} left", pct, left);
}

std::int64_t play_window_end_ms(std::int64_t duration_ms) {
  return duration_ms >= 1 ? duration_ms : kOpenPlayWindowEndMs;
}

}  // namespace tv

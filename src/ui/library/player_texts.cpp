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
  if (!(duration_secs > 0)) return "width:0%";
  double pct = position_secs / duration_secs * 100.0;
  pct = std::isnan(pct) ? 0.0 : std::clamp(pct, 0.0, 100.0);
  // In thousandths of the length, under a pixel of the player's column: the
  // style changes (and the page repaints) only as often as the fill visibly
  // grows, not with every frame of a long video.
  pct = std::floor(pct * 10.0) / 10.0;
  return fmt::format("width: {:.3f}%", pct);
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

/*
 * Pins the exact texts and numbers the player shows for trim times, playback rates, the seek bar
 * and job progress. The tests call the functions directly with tables of values, without a fixture
 * or a host, so they share no state but the constant kNaN. Negative, oversized and not-a-number
 * inputs stand beside ordinary ones, because every function has to return something that can be
 * displayed.
 */
#include "ui/library/player_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace tv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PlayerTexts, TrimTimes) {
  // Seconds are cut, not rounded, and minutes don't roll over into hours: 3725.9 is 62 minutes and
  // 5 seconds.
  const std::pair<double, const char*> cases[] = {
      {3725.9, "62:05"}, {59.99, "0:59"}, {0, "0:00"}, {-3, "0:00"}, {kNaN, "0:00"}};
  for (const auto& [secs, want] : cases) EXPECT_EQ(trim_time_text(secs), want) << secs;
  // The ends are fractions of the length: a quarter and three quarters of 120 seconds are 0:30 and
  // 1:30.
  EXPECT_EQ(trim_range_label(0.25, 0.75, 120), "0:30 \u2192 1:30 (1:00)");
}

TEST(PlayerTexts, RateCycle) {
  // A rate between two steps moves up to the next one, as 1.1 does to 1.25, but 1.9 already wraps
  // to 1.0 just as 2 does.
  const std::pair<double, double> cases[] = {{1, 1.25},   {1.1, 1.25}, {1.25, 1.5}, {1.5, 1.75},
                                             {1.75, 2.0}, {1.9, 1.0},  {2, 1.0},    {kNaN, 1.0},
                                             {0.5, 1.25}};
  for (const auto& [rate, want] : cases) EXPECT_EQ(next_rate(rate), want) << rate;
  EXPECT_EQ(rate_label(1.0), "1\u00d7");
  EXPECT_EQ(rate_label(1.1), "1.1\u00d7");
  EXPECT_EQ(rate_label(1.25), "1.25\u00d7");
}

TEST(PlayerTexts, SeekFillAndWindow) {
  // The fill is shifted left by the part not yet played: 30 of 120 seconds is 25 %, which leaves
  // -75.
  EXPECT_EQ(seek_fill_style(30, 120), "transform: translateX(-75.000%)");
  EXPECT_EQ(seek_fill_style(500, 120), "transform: translateX(0.000%)");
  EXPECT_EQ(seek_fill_style(-1, 120), "transform: translateX(-100.000%)");
  EXPECT_EQ(seek_fill_style(kNaN, 120), "transform: translateX(-100.000%)");
  // Without a usable duration the fill is fully out of view, written without decimals.
  EXPECT_EQ(seek_fill_style(30, 0), "transform: translateX(-100%)");
  EXPECT_EQ(seek_fill_style(30, kNaN), "transform: translateX(-100%)");
  // Counted as 119 whole seconds: 119 / 120 is 99.166 %, cut to 99.1 %, which leaves -0.900.
  EXPECT_EQ(seek_fill_style(119.99, 120), "transform: translateX(-0.900%)");  // never ahead of the clock
  EXPECT_EQ(seek_fill_style(30.75, 120), "transform: translateX(-75.000%)");
  EXPECT_EQ(seek_fill_style(60.1, 60.1), "transform: translateX(0.000%)");  // a length off the seconds still ends full
  // The page composites the whole window whenever the fill's style changes:
  // a second of play at thirty frames a second changes it at most once,
  // however long the video.
  const struct {
    double duration;
    std::size_t most;
  } lengths[] = {{3600, 2}, {600, 2}, {60, 2}, {8, 2}};
  for (const auto& c : lengths) {
    std::set<std::string> styles;
    // Thirty frames from the middle of the video span 29/30 of a second, so they cross at most one
    // whole second and can give two styles at the most.
    for (int frame = 0; frame < 30; ++frame) styles.insert(seek_fill_style(c.duration / 2 + frame / 30.0, c.duration));
    EXPECT_LE(styles.size(), c.most) << c.duration;
  }
  // An end of 0 means no end, and the result is 2^62 - 1.
  EXPECT_EQ(play_window_end_ms(0), 4611686018427387903);
  EXPECT_EQ(play_window_end_ms(90'500), 90'500);
}

TEST(PlayerTexts, JobProgress) {
  struct Case {
    render::JobProgress progress;
    const char* want;
  };
  // Percent and seconds are both cut to whole numbers, and negatives count as 0. The flag in the
  // middle decides whether the time left is shown at all.
  const Case cases[] = {
      {{42.5f, true, 75.0f}, "42% \u2014 1m15s left"},
      {{42.5f, true, 9.8f}, "42% \u2014 9s left"},
      {{42.5f, false, 0.0f}, "42%"},
      {{-3.0f, true, -1.0f}, "0% \u2014 0s left"},
  };
  for (const auto& c : cases) EXPECT_EQ(job_progress_label(c.progress), c.want) << c.want;
}

}  // namespace
}  // namespace tv

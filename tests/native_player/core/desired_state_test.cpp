/*
 * Checks how wishes set on a player state are held until something takes them. A change of video
 * path calls the build callback with the path and a start position, while seeks and changed crop
 * segments can be taken once and are then gone. Arrow seeks also depend on the fake clock and on
 * PUBLISHED_SOURCE_MS, which lives outside the fixture, so the tests that set it put it back to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native_player/state/desired_state.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

struct StateFixture {
  base::FakeClock clock;
  std::vector<std::pair<std::string, std::int64_t>> builds;
  // The lambda captures this, so a fixture must stay where it was built; builds is declared first
  // so that it exists before state can call back.
  DesiredPlayerState state{clock, [this](const std::string& p, std::int64_t s) { builds.emplace_back(p, s); }};
};

TEST(DesiredVideo, OneBuildPerChangeOfPath) {
  StateFixture f;
  f.state.set_desired_video("/v/a.mp4");
  f.state.set_desired_video("/v/./a.mp4");  // the same file
  EXPECT_EQ(f.builds.size(), 1u);
  f.state.set_desired_video(std::nullopt);
  EXPECT_FALSE(f.state.desired_video());
  f.state.set_desired_range(12000, 15000);
  // Clearing the path forgot it, so the same file builds again, now with the range start 12000;
  // the first build had no range set and got 0.
  f.state.set_desired_video("/v/a.mp4");
  ASSERT_EQ(f.builds.size(), 2u);
  EXPECT_EQ(f.builds[1], (std::pair<std::string, std::int64_t>{"/v/a.mp4", 12000}));
  EXPECT_EQ(f.builds[0].second, 0);
}

TEST(DesiredSeek, TheLastWishIsTakenOnce) {
  StateFixture f;
  f.state.set_desired_seek(100);
  f.state.set_desired_seek(200);
  EXPECT_EQ(f.state.take_desired_seek(), 200);
  EXPECT_FALSE(f.state.take_desired_seek());
}

TEST(ArrowSeek, QuickPressesAccumulateSlowOnesStartFromThePublishedPosition) {
  // Each step: wait, direction, bounds, published position, expected target.
  struct Press {
    std::int64_t wait_ms, dir, min_ms, max_ms, published, target;
  };
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<Press> presses{
      {0, +1, 0, kMax, 1000, 11000},
      {300, +1, 0, kMax, 1000, 21000},    // the clock has not caught up
      {599, -1, 0, kMax, 1000, 11000},    // still under 600 ms
      {600, +1, 0, kMax, 50000, 60000},   // 600 ms: from the published position
      {1000, +1, 0, 5000, 0, 5000},       // clamped at the top
      {1000, -1, 0, 5000, 3000, 0},       // and at the bottom
      {1000, +1, 5000, 0, 0, 5000},       // bounds given in the wrong order
  };
  StateFixture f;
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const Press& p = presses[i];
    f.clock.advance_ms(p.wait_ms);
    PUBLISHED_SOURCE_MS = p.published;
    f.state.arrow_seek(p.dir, p.min_ms, p.max_ms);
    // Taking the seek does not forget the arrow target: press 2 gives 11000 + 10000 = 21000
    // although press 1 was already taken. Press 6 gives 3000 - 10000 = -7000, held to 0.
    EXPECT_EQ(f.state.take_desired_seek(), p.target) << "press " << i;
  }
  PUBLISHED_SOURCE_MS = 0;
}

TEST(ArrowSeek, AnExplicitSeekForgetsTheLastTarget) {
  StateFixture f;
  PUBLISHED_SOURCE_MS = 2000;
  f.state.arrow_seek(+1, 0, 1'000'000);
  f.state.set_desired_seek(500);
  // 100 ms is well inside the 600 ms window, so only the explicit seek can break the sum: 2000 +
  // 10000 = 12000, not 22000 from the old target or 10500 from the explicit one.
  f.clock.advance_ms(100);
  f.state.arrow_seek(+1, 0, 1'000'000);
  EXPECT_EQ(f.state.take_desired_seek(), 12000);
  PUBLISHED_SOURCE_MS = 0;
}

TEST(OpenStopwatch, SilentBeforeAClickThenMeasuresFromTheLatest) {
  StateFixture f;
  testsupport::DiagCapture diag;
  f.state.log_open_elapsed("before");
  EXPECT_TRUE(diag.lines().empty());
  f.state.mark_open_click();
  f.clock.advance_ms(42);
  f.state.log_open_elapsed("bg build thread start");
  EXPECT_TRUE(diag.contains("[open/wallclock] +42ms bg build thread start"));
}

TEST(CropSegments, ReachTheReaderOncePerChange) {
  StateFixture f;
  EXPECT_FALSE(f.state.take_changed_crop_segments());
  f.state.set_desired_crop_segments({{0, 1000, 0.25f}});
  auto got = f.state.take_changed_crop_segments();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->at(0).center_x, 0.25f);
  EXPECT_FALSE(f.state.take_changed_crop_segments());
}

TEST(StageRect, PageValuesAreMadeSafe) {
  struct Case {
    StageRect in, out;
  };
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // Infinity becomes 0 like NaN rather than the 32767 limit, the negative third value becomes 0,
  // and the fraction 0.4 is kept.
  for (const Case& k : {Case{{10, 20, 640, 360}, {10, 20, 640, 360}}, Case{{nan, inf, -5, nan}, {0, 0, 0, 0}},
                        Case{{-1e12, 1e12, 1e12, 0.4}, {-32767, 32767, 32767, 0.4}}}) {
    const StageRect r = sanitize_stage_rect(k.in);
    EXPECT_EQ(r, k.out) << stage_rect_text(k.in);
  }
  StateFixture f;
  f.state.set_desired_crop_aspect(NAN);
  EXPECT_FALSE(f.state.desired_crop_aspect());
  f.state.set_desired_crop_aspect(0.5625f);
  EXPECT_EQ(f.state.desired_crop_aspect(), 0.5625f);
}

}  // namespace
}  // namespace tv::player

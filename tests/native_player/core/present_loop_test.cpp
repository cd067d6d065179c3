#include <gtest/gtest.h>

#include "native_player/present/present_loop.h"
#include "player_fixture.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

using testing::RecordingView;
using testing::StepClock;

// A present loop driven frame by frame: a 1000 Hz clock (one frame per ms)
// that the test sets, and sleeps that return at once.
struct PresentFixture {
  FrameChannel frames{128};
  RecordingView view{2, 2};
  PlaybackClock clock{1000};
  PlayerControl control;
  AvSync av;
  StepClock time;
  Presenter presenter{PresentInputs{frames, view, clock, control, av, time, 0, nullptr}};

  static VideoFrame frame(std::int64_t pts, std::uint64_t gen = 0) {
    return VideoFrame{std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(pts)), pts, gen, 2, 2};
  }
  // Plays, and paints a first frame at `at` on time so the post-seek state
  // is over.
  void playing_from(std::int64_t at) {
    control.paused = false;
    clock.reanchor(at);
    presenter.handle(frame(at));
    presenter.handle(frame(at + 1));
  }
  void at_clock(std::int64_t ms) { clock.reanchor(ms); }
};

TEST(PresentLoop, PausedPaintsEveryFrameAtOnceExceptStaleAndOutOfOrder) {
  PresentFixture f;
  f.at_clock(99999);  // the clock does not matter while paused
  f.presenter.handle(f.frame(0));
  f.presenter.handle(f.frame(100));
  f.presenter.handle(f.frame(50));  // 50 ms behind the last painted: dropped
  f.control.seek_gen = 1;
  f.presenter.handle(f.frame(200, 0));  // an older generation: stale
  f.presenter.handle(f.frame(30, 1));   // the new generation starts afresh
  EXPECT_EQ(f.view.presents(), 3);
  EXPECT_EQ(f.view.last()[0], 30);
  EXPECT_TRUE(f.time.sleeps.empty());
}

TEST(PresentLoop, APausedPictureScaledAgainIsPaintedThoughNoNewer) {
  PresentFixture f;
  f.presenter.handle(f.frame(100));
  auto again = f.frame(100);
  again.bgra = std::vector<std::uint8_t>(16, 7);
  again.redraw = true;
  f.presenter.handle(std::move(again));
  EXPECT_EQ(f.view.presents(), 2);
  EXPECT_EQ(f.view.last()[0], 7);
  f.presenter.handle(f.frame(100));  // the same picture, not a redraw: out of order
  EXPECT_EQ(f.view.presents(), 2);
}

TEST(PresentLoop, AFrameAQuarterSecondBehindIsACorrectionAndIsPainted) {
  PresentFixture f;
  f.presenter.handle(f.frame(1000));
  f.presenter.handle(f.frame(751));  // 249 ms back: out of order
  EXPECT_EQ(f.view.presents(), 1);
  f.presenter.handle(f.frame(750));  // 250 ms back: corrective
  EXPECT_EQ(f.view.presents(), 2);
  EXPECT_EQ(f.view.last()[0], static_cast<std::uint8_t>(750));
}

TEST(PresentLoop, TheFirstFrameAfterASeekPaintsAtOnceThenAnEarlyOneMovesTheClock) {
  PresentFixture f;
  f.control.paused = false;
  f.at_clock(0);
  f.control.seek_gen = 3;
  f.presenter.handle(f.frame(9000, 3));  // far from the clock, painted anyway
  EXPECT_EQ(f.view.presents(), 1);
  EXPECT_EQ(f.clock.now_ms(), 0);
  f.presenter.handle(f.frame(9033, 3));  // early right after the seek: re-anchor
  EXPECT_EQ(f.view.presents(), 2);
  EXPECT_EQ(f.clock.now_ms(), 9033);
  EXPECT_TRUE(f.time.sleeps.empty());
}

// A window late to paint still shows a picture that follows the one before
// in play; the first after a seek, or one painted while paused, must not
// wait behind a picture of another position.
TEST(PresentLoop, PicturesInPlayFollowTheOneBeforeWhileSeeksAndPausesReplace) {
  using Order = FrameView::Order;
  PresentFixture f;
  f.presenter.handle(f.frame(100));  // paused
  f.control.paused = false;
  f.control.seek_gen = 1;
  f.clock.reanchor(500);
  f.presenter.handle(f.frame(500, 1));  // first after the seek
  f.presenter.handle(f.frame(501, 1));  // on time, in play
  f.presenter.handle(f.frame(502, 1));
  f.control.paused = true;
  f.presenter.handle(f.frame(503, 1));
  EXPECT_EQ(f.view.orders(),
            (std::vector<Order>{Order::replaces, Order::replaces, Order::follows, Order::follows, Order::replaces}));
}

TEST(PresentLoop, NineLateFramesDropThenTheTenthReanchorsOrIsSkipped) {
  struct Case {
    std::int64_t clock;  // where the clock stands while frames 1010.. arrive
    bool reanchors;
  };
  for (const Case& k : {Case{1200, true}, Case{5000, false}}) {
    PresentFixture f;
    testsupport::DiagCapture diag;
    f.playing_from(900);
    const int before = f.view.presents();
    f.at_clock(k.clock);
    for (int i = 0; i < 9; ++i) f.presenter.handle(f.frame(1010 + i));
    EXPECT_EQ(f.view.presents(), before) << k.clock;
    f.presenter.handle(f.frame(1019));
    if (k.reanchors) {
      EXPECT_EQ(f.view.presents(), before + 1);
      EXPECT_EQ(f.clock.now_ms(), 1019);
      EXPECT_TRUE(diag.contains("re-anchoring clock from 1200 to 1019 (backward=181ms)"));
    } else {
      EXPECT_EQ(f.view.presents(), before);
      EXPECT_EQ(f.clock.now_ms(), 5000);
      EXPECT_TRUE(diag.contains("SKIP re-anchor (backward=3981ms > 200ms cap)"));
      for (int i = 0; i < 9; ++i) f.presenter.handle(f.frame(1020 + i));  // counting starts again
      EXPECT_EQ(f.view.presents(), before);
    }
  }
}

TEST(PresentLoop, EarlyFramesWaitForTheClockInStepsOfAtMostFiftyMs) {
  PresentFixture f;
  f.playing_from(0);
  f.time.on_sleep = [&](std::int64_t ms) { f.clock.add_frames(static_cast<std::uint64_t>(ms)); };
  f.at_clock(0);
  f.presenter.handle(f.frame(100));
  EXPECT_EQ(f.time.sleeps, (std::vector<std::int64_t>{50, 42}));
  EXPECT_EQ(f.view.last()[0], 100);
  EXPECT_EQ(f.av.image_ms.load(), 100);
  EXPECT_EQ(f.av.audio_ms.load(), 92);
}

TEST(PresentLoop, AStalledClockStillPaintsAfterOneWait) {
  PresentFixture f;
  f.playing_from(0);
  f.at_clock(0);
  f.presenter.handle(f.frame(500));
  EXPECT_EQ(f.time.sleeps, (std::vector<std::int64_t>{50}));
  EXPECT_EQ(f.view.last()[0], static_cast<std::uint8_t>(500));
}

TEST(PresentLoop, WhilePlayingTheNewestFrameQueuedIsTheOnePainted) {
  PresentFixture f;
  f.playing_from(0);
  f.at_clock(40);
  for (std::int64_t pts : {10, 20, 40}) {
    auto fr = f.frame(pts);
    ASSERT_EQ(f.frames.try_send(fr), FrameChannel::TrySend::sent);
  }
  f.presenter.handle(f.frame(5));
  EXPECT_EQ(f.view.last()[0], 40);
  EXPECT_EQ(f.frames.size(), 0u);
}

TEST(PresentLoop, FramesQueuedAheadOfTheClockEachGetTheirTurn) {
  // The decode thread runs ahead: a burst of frames still to come must not
  // be skipped to its newest.
  PresentFixture f;
  f.playing_from(0);
  f.time.on_sleep = [&](std::int64_t ms) { f.clock.add_frames(static_cast<std::uint64_t>(ms)); };
  f.at_clock(90);
  for (std::int64_t pts : {200, 300, 400}) {
    auto fr = f.frame(pts);
    ASSERT_EQ(f.frames.try_send(fr), FrameChannel::TrySend::sent);
  }
  const int before = f.view.presents();
  f.presenter.handle(f.frame(100));
  EXPECT_EQ(f.view.last()[0], 100);
  for (;;) {
    std::optional<VideoFrame> next = f.presenter.take_ahead();
    if (!next) next = f.frames.try_recv();
    if (!next) break;
    f.presenter.handle(std::move(*next));
  }
  EXPECT_EQ(f.view.presents(), before + 4);
  EXPECT_EQ(f.view.last()[0], static_cast<std::uint8_t>(400));
}

TEST(PresentLoop, AShortUploadIsLoggedAndKeepsThePicture) {
  PresentFixture f;
  testsupport::DiagCapture diag;
  f.presenter.handle(f.frame(1));
  f.presenter.handle(VideoFrame{std::vector<std::uint8_t>(15, 9), 300, 0, 2, 2});
  EXPECT_EQ(f.view.presents(), 1);
  EXPECT_EQ(f.view.last()[0], 1);
  EXPECT_TRUE(diag.contains("[native_player present] upload: upload_bgra: buffer too small (15 < 16)"));
}

TEST(PresentLoop, StopEndsTheLoopEvenWithTheDecodeSideGone) {
  PresentFixture f;
  f.frames.close();
  f.time.on_sleep = [&](std::int64_t) { f.control.stop = true; };
  f.presenter.run();
  EXPECT_TRUE(f.control.stop.load());
}

}  // namespace
}  // namespace tv::player

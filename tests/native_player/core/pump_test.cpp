/*
 * Drives the output callback by hand, one buffer at a time, and checks the samples it writes
 * against the feed's counters and the playback clock. Samples pushed into a feed wait in its ring;
 * a pull takes them out, applies fade and volume, and moves the clock by the source frames they
 * stand for. Rate changes and gap marks are queued by sample position and take effect as pulls
 * reach them. Attaching a feed pauses the pump, so the playing tests clear paused afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "native_player/audio/pump.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

// A pump at 1000 Hz mono, so one frame is one millisecond on the clock.
struct PumpFixture {
  Pump pump{1000, 1};
  std::shared_ptr<PlaybackClock> clock = std::make_shared<PlaybackClock>(1000);
  std::shared_ptr<AudioFeed> feed = std::make_shared<AudioFeed>(4000, 1, clock);
  std::atomic<bool> never{false};

  PumpFixture() { pump.attach(feed); }
  // Keep n within the feed's 4000: nothing pulls during the push and never stays false, so the
  // abort path cannot end it.
  void fill(std::size_t n, float v = 1.0f) {
    std::vector<float> s(n, v);
    ASSERT_FALSE(push_audio_samples(*feed, s, never));
  }
  std::vector<float> pull(std::size_t n) {
    // No test pushes -7, so a sample the callback leaves unwritten shows up in the result.
    std::vector<float> out(n, -7.0f);
    pump.output_callback(out.data(), out.size());
    return out;
  }
};

TEST(OutputCallback, PauseFadesOutBy1Over128ThenKeepsTheRing) {
  PumpFixture f;
  f.pump.paused = false;
  f.fill(1000);
  auto out = f.pull(200);
  EXPECT_FLOAT_EQ(out[0], 1.0f / 128);  // fading in from silence
  EXPECT_FLOAT_EQ(out[127], 1.0f);
  EXPECT_FLOAT_EQ(out[199], 1.0f);

  f.pump.paused = true;
  out = f.pull(200);
  // Gain falls by 1/128 a frame from 1, so the 128th frame of this buffer reaches 0 and the other
  // 72 are silent.
  EXPECT_FLOAT_EQ(out[0], 127.0f / 128);
  EXPECT_FLOAT_EQ(out[127], 0.0f);
  EXPECT_EQ(f.feed->gain.load(), 0.0f);
  const auto kept = f.feed->ring.size();
  out = f.pull(200);  // silent and pulls nothing once faded
  EXPECT_EQ(f.feed->ring.size(), kept);
  EXPECT_EQ(out, std::vector<float>(200, 0.0f));

  f.pump.paused = false;  // Play ramps up again from 0
  out = f.pull(2);
  EXPECT_FLOAT_EQ(out[0], 1.0f / 128);
}

TEST(OutputCallback, UnderrunPlaysWhatThereIsThenZerosAndCountsOnlyThat) {
  PumpFixture f;
  f.pump.paused = false;
  // Starting at full gain skips the fade in; otherwise sample 29 would be 0.5 x 30/128.
  f.feed->gain = 1.0f;
  f.fill(30, 0.5f);
  auto out = f.pull(100);
  EXPECT_FLOAT_EQ(out[29], 0.5f);
  EXPECT_EQ(out[30], 0.0f);
  EXPECT_EQ(out[99], 0.0f);
  EXPECT_EQ(f.clock->now_ms(), 30);
  EXPECT_EQ(f.feed->popped_frames.load(), 30u);
}

TEST(OutputCallback, RateCarriesTheFractionOfAFrame) {
  // 441 played frames at rate 1.5 are 661.5 source frames: 661 now, the
  // half frame with the next buffer.
  Pump pump(44100, 1);
  auto clock = std::make_shared<PlaybackClock>(1000);
  auto feed = std::make_shared<AudioFeed>(4000, 1, clock);
  std::atomic<bool> never{false};
  pump.attach(feed);
  pump.paused = false;
  feed->rate = 1.5f;
  // Rate scales what the clock counts, not what leaves the ring: two buffers of 441 use up these
  // 882 samples while the clock reaches 1323.
  std::vector<float> s(882, 0.1f), out(441);
  ASSERT_FALSE(push_audio_samples(*feed, s, never));
  pump.output_callback(out.data(), out.size());
  EXPECT_EQ(clock->now_ms(), 661);
  pump.output_callback(out.data(), out.size());
  EXPECT_EQ(clock->now_ms(), 1323);
}

TEST(OutputCallback, RateChangesTakeEffectAtTheirSample) {
  PumpFixture f;
  f.pump.paused = false;
  f.fill(200);
  // The first pull ends at frame 100, short of the change at 150; the second passes it.
  f.feed->push_rate_change(150, 2.0f);
  f.pull(100);
  EXPECT_EQ(f.feed->rate.load(), 1.0f);
  f.pull(100);
  EXPECT_EQ(f.feed->rate.load(), 2.0f);
}

TEST(OutputCallback, GapMarksJumpTheClockOnceAndSkipStaleOnes) {
  struct Case {
    std::int64_t target;
    std::int64_t clock_after;
    const char* line;
  };
  // The clock stands at 100 when the mark is reached: a target of 4000 lies ahead and is taken,
  // while 50 would turn the clock back.
  for (const Case& k : {Case{4000, 4000, "jump to 4000"}, Case{50, 100, "SKIP stale: clock=100 already >= target=50"}}) {
    PumpFixture f;
    testsupport::DiagCapture diag;
    f.pump.paused = false;
    f.fill(300);
    f.feed->push_gap_mark(100, k.target);
    f.pull(99);
    EXPECT_EQ(f.clock->now_ms(), 99);  // not yet at the boundary
    f.pull(1);
    EXPECT_EQ(f.clock->now_ms(), k.clock_after);
    EXPECT_TRUE(diag.contains(k.line)) << k.line;
    f.pull(100);  // the mark is gone
    EXPECT_EQ(f.clock->now_ms(), k.clock_after + 100);
  }
}

TEST(OutputCallback, GapMarksWaitWhilePaused) {
  PumpFixture f;
  f.pump.paused = false;
  f.fill(300);
  f.feed->push_gap_mark(10, 5000);
  f.pull(5);
  f.pump.paused = true;
  // Gain is only 5/128 here, so the fade ends after five frames, yet the whole buffer is popped: 5
  // + 50 = 55, well past the mark at 10.
  f.pull(50);  // fading out: samples still count, the mark waits
  EXPECT_EQ(f.feed->popped_frames.load(), 55u);
  EXPECT_LT(f.clock->now_ms(), 5000);
  f.pump.paused = false;
  f.pull(1);
  EXPECT_EQ(f.clock->now_ms(), 5000);
}

TEST(OutputCallback, VolumeZeroSilencesButTheClockStillRuns) {
  PumpFixture f;
  f.pump.paused = false;
  f.pump.volume = 0.0f;
  f.fill(100);
  auto out = f.pull(100);
  EXPECT_EQ(out, std::vector<float>(100, 0.0f));
  EXPECT_EQ(f.clock->now_ms(), 100);
}

TEST(Pump, OnlyTheInstalledFeedPlaysAndOnlyItsOwnerDetachesIt) {
  Pump pump(1000, 1);
  auto make = [] {
    auto clock = std::make_shared<PlaybackClock>(1000);
    return std::make_shared<AudioFeed>(100, 1, clock);
  };
  auto a = make(), b = make();
  a->rate = 1.5f;
  b->rate = 0.5f;
  pump.attach(a);
  pump.paused = false;
  pump.attach(b);
  EXPECT_TRUE(pump.paused.load());  // a newly installed player starts paused
  EXPECT_EQ(pump.rate(), 0.5f);
  // Detaching a feed that is no longer installed changes nothing, so an older player may be
  // released after its successor was attached.
  pump.detach(a.get());  // releasing the older player leaves the new one
  EXPECT_EQ(pump.attached(), b);
  pump.detach(b.get());
  EXPECT_EQ(pump.attached(), nullptr);
  std::vector<float> out(10, 3.0f);
  pump.output_callback(out.data(), out.size());
  EXPECT_EQ(out, std::vector<float>(10, 0.0f));
}

TEST(Pump, FlushEmptiesTheRingAndRestartsTheFade) {
  PumpFixture f;
  f.fill(500);
  f.feed->muted = true;
  // With gain back at 0 after the flush, the next play fades in from silence instead of starting
  // half-way up.
  f.feed->gain = 0.5f;
  f.feed->flush();
  EXPECT_EQ(f.feed->ring.size(), 0u);
  EXPECT_FALSE(f.feed->muted.load());
  EXPECT_EQ(f.feed->gain.load(), 0.0f);
}

TEST(PushAudioSamples, AFullRingGivesUpWhenAborted) {
  Pump pump(1000, 2);
  auto feed = std::make_shared<AudioFeed>(10, 2, std::make_shared<PlaybackClock>(1000));
  std::atomic<bool> abort{true};
  std::vector<float> s(30, 1.0f);
  EXPECT_TRUE(push_audio_samples(*feed, s, abort));
  // The push reports giving up, yet the count covers the whole input: 30 samples in 2 channels are
  // 15 frames.
  EXPECT_EQ(feed->pushed_frames.load(), 15u);
  // An empty push has nothing to wait for, so it reports no abort even with the flag set.
  EXPECT_FALSE(push_audio_samples(*feed, {}, abort));
}

}  // namespace
}  // namespace tv::player

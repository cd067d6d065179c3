/*
 * Checks that audio is pulled at playback speed, both from a private sound server and from the
 * null output used when no server answers. Each test points PULSE_SERVER at its own address before
 * opening anything. The first drives the output directly with a counting callback, the second goes
 * through the process-wide pump and watches a feed's clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "decode_harness.h"
#include "native_player/audio/audio_output.h"
#include "native_player/audio/pump.h"
#include "private_pulse.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

using testing::eventually;

// Sets an environment variable for the test's lifetime.
struct ScopedEnv {
  // Copies the old value before overwriting it, since the pointer from getenv may not stay valid
  // after setenv.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // A variable that was unset before is removed again, not left as an empty string.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SoundServerOutput, PlaysAtTheServersRateAndChannelsAndIsPulledInRealTime) {
  // Declared first so that it is destroyed last, after the output that plays to it.
  testing::PrivatePulse server;
  ASSERT_TRUE(server.running()) << "pulseaudio (scripts/install-deps) did not start";
  ScopedEnv env("PULSE_SERVER", server.address());
  auto out = open_pulse_output();
  ASSERT_TRUE(out) << out.error().chain();
  EXPECT_EQ((*out)->rate(), 44100u);
  EXPECT_EQ((*out)->channels(), 2);
  std::atomic<std::size_t> samples{0};
  ASSERT_TRUE((*out)->start([&](float* buf, std::size_t n) {
    std::fill(buf, buf + n, 0.0f);
    samples += n;
  }));
  const auto t0 = std::chrono::steady_clock::now();
  // Samples are counted per channel: 44100 of them over two channels are 22050 frames, or 0.5
  // seconds.
  ASSERT_TRUE(eventually([&] { return samples.load() >= 44100 * 2 / 2; }));  // half a second of sound
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(secs, 0.3);  // paced by the sink, not pulled as fast as possible
}

TEST(SoundServerOutput, WithoutAServerThePumpFallsBackToTheNullOutput) {
  testsupport::TempDir dir;
  // Names a socket inside a fresh temporary directory, where nothing listens.
  ScopedEnv env("PULSE_SERVER", "unix:" + (dir.path() / "nobody-here").string());
  testsupport::DiagCapture diag;
  ASSERT_TRUE(audio_pump::init());
  Pump* pump = audio_pump::get();
  ASSERT_NE(pump, nullptr);
  EXPECT_EQ(pump->device_rate(), 48000u);
  EXPECT_EQ(pump->device_channels(), 2);
  EXPECT_TRUE(diag.contains("[audio_pump] no sound server"));
  EXPECT_TRUE(diag.contains("[audio_pump] initialised: rate=48000 ch=2"));
  const auto second = audio_pump::init();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "PUMP already initialised");

  // The null output pulls in real time: an attached feed's clock moves.
  auto clock = std::make_shared<PlaybackClock>(48000);
  auto feed = std::make_shared<AudioFeed>(48000, 2, clock);
  // 48000 interleaved stereo samples last 500 ms, enough for the clock to reach the 200 ms awaited
  // below.
  std::vector<float> tone(48000, 0.1f);
  std::atomic<bool> never{false};
  ASSERT_FALSE(push_audio_samples(*feed, tone, never));
  pump->attach(feed);
  pump->paused = false;
  ASSERT_TRUE(eventually([&] { return clock->now_ms() >= 200; }));
  // The pump is shared by the process, while this feed belongs to the test.
  pump->detach(feed.get());
}

}  // namespace
}  // namespace tv::player

/*
 * Checks that AudioTempo changes the length of sound without changing its pitch, and that
 * resample_room leaves enough space for resampled frames. Synthetic sine tones go through build,
 * feed and finish; the output's length and its zero crossings then give the tempo and the pitch.
 * build returns the rate really in effect, which may differ from the one asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "native_player/audio/audio_decoder.h"
#include "native_player/audio/audio_tempo.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

// Interleaved samples with the same value in every channel, so measuring the first channel is
// enough.
std::vector<float> sine(double seconds, std::uint32_t rate, std::uint16_t channels, double hz = 440.0) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> s(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    for (std::uint16_t c = 0; c < channels; ++c) s[i * channels + c] = v;
  }
  return s;
}

// Upward zero crossings per second of the first channel.
double pitch_hz(const std::vector<float>& s, std::uint32_t rate, std::uint16_t channels) {
  std::size_t crossings = 0;
  for (std::size_t i = channels; i < s.size(); i += channels) {
    // Compares one frame with the frame before it, and a sine rises through zero once per cycle,
    // so one second of 440 Hz gives about 440 crossings.
    if (s[i - channels] < 0 && s[i] >= 0) ++crossings;
  }
  return static_cast<double>(crossings) * rate / (static_cast<double>(s.size()) / channels);
}

TEST(AudioTempo, RateWithinAThousandthOfOneBuildsNoGraph) {
  AudioTempo t(48000, 2);
  // The returned rate is exactly 1, and feed then passes samples through unchanged.
  EXPECT_EQ(t.build(1.0005f), 1.0f);
  EXPECT_FALSE(t.has_graph());
  std::vector<float> in{0.1f, 0.2f, 0.3f, 0.4f}, out;
  t.feed(in, out);
  EXPECT_EQ(out, in);
}

TEST(AudioTempo, OneAndAHalfShortensTenSecondsToTwoThirdsAtTheSamePitch) {
  AudioTempo t(48000, 2);
  testsupport::DiagCapture diag;
  EXPECT_EQ(t.build(1.5f), 1.5f);
  EXPECT_TRUE(diag.contains("[audio_tempo] atempo graph built tempo=1.5"));
  const auto in = sine(10.0, 48000, 2);
  std::vector<float> out;
  for (std::size_t at = 0; at < in.size(); at += 2048) {
    std::vector<float> block(in.begin() + static_cast<std::ptrdiff_t>(at),
                             in.begin() + static_cast<std::ptrdiff_t>(std::min(in.size(), at + 2048)));
    t.feed(block, out);
  }
  // Flushes what the graph still holds; without it the end of the sound would be missing from the
  // measured length.
  t.finish(out);
  const double seconds = static_cast<double>(out.size()) / 2 / 48000;
  EXPECT_NEAR(seconds, 10.0 / 1.5, 0.05);
  EXPECT_NEAR(pitch_hz(out, 48000, 2), 440.0, 5.0);
  EXPECT_TRUE(t.has_graph());  // finish rebuilds for what follows
}

TEST(AudioTempo, SixChannelsUseTheCountLayout) {
  char buf[16];
  EXPECT_STREQ(tempo_layout_name(1, buf), "mono");
  EXPECT_STREQ(tempo_layout_name(2, buf), "stereo");
  EXPECT_STREQ(tempo_layout_name(6, buf), "6c");
  AudioTempo t(48000, 6);
  EXPECT_EQ(t.build(2.0f), 2.0f);
  std::vector<float> out;
  t.feed(sine(1.0, 48000, 6), out);
  t.finish(out);
  // Only whole frames may come out, or the channels would shift against each other.
  EXPECT_EQ(out.size() % 6, 0u);
  EXPECT_NEAR(static_cast<double>(out.size()) / 6 / 48000, 0.5, 0.05);
}

TEST(AudioTempo, AFailedBuildFallsBackToOneSoTheClockMatchesTheSound) {
  AudioTempo t(48000, 0);  // no layout for zero channels: the graph fails
  testsupport::DiagCapture diag;
  EXPECT_EQ(t.build(1.5f), 1.0f);
  EXPECT_FALSE(t.has_graph());
  EXPECT_TRUE(diag.contains("build_graph failed"));
}

TEST(AudioDecoderRoom, ResampledFramesGetRoomForTheRateChangePlusAMargin) {
  struct Case {
    std::int64_t in_samples, in_rate, out_rate, room;
  };
  // The room is the converted count rounded down plus 256: 1024 * 48000 / 44100 is 1114, giving
  // 1370, and 960 * 44100 / 48000 is 882, giving 1138.
  for (const Case& k : {Case{1024, 44100, 48000, 1370}, Case{1024, 48000, 48000, 1280}, Case{960, 48000, 44100, 1138}}) {
    EXPECT_EQ(resample_room(k.in_samples, k.in_rate, k.out_rate), k.room) << k.in_samples << " " << k.in_rate;
  }
}

}  // namespace
}  // namespace tv::player

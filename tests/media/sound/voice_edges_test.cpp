/*
 * Checks that a clip's edges are widened to where the sound really starts and stops, on a WAV file
 * written by hand with a known tone. The widening stops at neighbouring words and after one
 * second, and edges already in the quiet stay put.
 */
#include "media/sound/voice_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>

#include "support/testsupport.h"

namespace tv {
namespace {

// A 16 kHz mono WAV file: a tone from 500 ms to 1700 ms, quiet around it.
std::filesystem::path spoken_wav(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "word.wav";
  constexpr std::uint32_t kRate = 16000, kSamples = kRate * 3;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // RIFF counts the bytes after its own 8-byte header: 4 for WAVE, 24 for the format chunk, 8 for
  // the data header, then two per sample.
  u32(36 + kSamples * 2);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
  out << "data";
  u32(kSamples * 2);
  for (std::uint32_t i = 0; i < kSamples; ++i) {
    // Samples 8000 to 27199, which at 16 kHz is 500 ms to 1700 ms.
    const bool voiced = i >= kRate / 2 && i < kRate * 17 / 10;
    // Going through int16_t keeps the bits of negative samples; converting a negative double
    // straight to an unsigned type is undefined.
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(voiced ? 3000 * std::sin(i * 0.1) : 0)));
  }
  return path;
}

TEST(VoiceEdges, AClipReachesToWhereTheVoiceStartsAndStops) {
  testsupport::TempDir dir;
  const auto wav = spoken_wav(dir.path());
  // In the one-second row the start may move from 1600 back to 600 only, though the tone begins at
  // 500; the end reaches 1700 within its limit.
  const struct {
    const char* what;
    ClipEdges words;
    NeighbourWords neighbours;
    ClipEdges expected;
  } cases[] = {
      {"the last word ended early, the first began late", {900, 1200}, {}, {500, 1700}},
      {"never into the neighbouring words", {900, 1200}, {700, 1400}, {700, 1400}},
      {"never more than a second", {1600, 1610}, {}, {600, 1700}},
      {"already in the quiet on both sides", {400, 1800}, {}, {400, 1800}},
  };
  for (const auto& c : cases) {
    auto edges = widened_to_voice(wav, c.words, c.neighbours);
    ASSERT_TRUE(edges) << c.what << ": " << edges.error().chain();
    EXPECT_NEAR(static_cast<double>(edges->start_ms), static_cast<double>(c.expected.start_ms), 20) << c.what;
    EXPECT_NEAR(static_cast<double>(edges->end_ms), static_cast<double>(c.expected.end_ms), 20) << c.what;
  }
}

TEST(VoiceEdges, SoundThatCannotBeReadIsAnError) {
  testsupport::TempDir dir;
  EXPECT_FALSE(widened_to_voice(dir.path() / "missing.mp4", {0, 1000}));
}

}  // namespace
}  // namespace tv

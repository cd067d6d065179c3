#include "base/voice_activity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace base {
namespace {

// A track of 16 kHz sound from a script of (milliseconds, loud) stretches:
// loud is a 200 Hz tone at a tenth of full scale, quiet a faint noise 60 dB
// under it.
VoiceTrack track_of(const std::vector<std::pair<int, bool>>& script, std::int64_t origin_ms = 0) {
  std::vector<std::int16_t> samples;
  unsigned noise = 1;
  for (const auto& [ms, loud] : script)
    for (int i = 0; i < ms * 16; ++i) {
      noise = noise * 1103515245 + 12345;
      const double faint = static_cast<double>(static_cast<int>((noise >> 16) % 7) - 3);
      samples.push_back(static_cast<std::int16_t>(
          loud ? 3277 * std::sin(2 * M_PI * 200 * static_cast<double>(samples.size()) / 16000) : faint));
    }
  return voice_track(samples, 16000, origin_ms);
}

TEST(VoiceActivity, TheVoiceStopsAtTheFirstLongEnoughQuiet) {
  // Voice to 1000, a 60 ms stop inside the word, voice to 1400, quiet.
  const VoiceTrack t = track_of({{500, false}, {500, true}, {60, false}, {340, true}, {600, false}}, 1000);
  const struct {
    std::int64_t from, limit, stop;
  } cases[] = {
      {1500, 3000, 2400},  // the word's end placed early: on to the quiet
      {2450, 3000, 2450},  // already in the quiet: where it was
      {1500, 2200, 2200},  // the next word (the limit) comes first
      {2500, 2600, 2500},  // a quiet shorter than needed before the limit
  };
  for (const auto& c : cases) EXPECT_EQ(voice_stop(t, c.from, c.limit), c.stop) << c.from << " " << c.limit;
}

TEST(VoiceActivity, TheVoiceStartsAfterTheLastLongEnoughQuiet) {
  // Quiet to 500, voice to 1000, 60 ms stop, voice to 1400.
  const VoiceTrack t = track_of({{500, false}, {500, true}, {60, false}, {340, true}});
  const struct {
    std::int64_t from, limit, start;
  } cases[] = {
      {1200, 0, 500},    // the first word placed late: back to the voice's start
      {300, 0, 300},     // in the quiet before it: where it was
      {1200, 800, 800},  // the word before it (the limit) comes first
  };
  for (const auto& c : cases) EXPECT_EQ(voice_start(t, c.from, c.limit), c.start) << c.from << " " << c.limit;
}

TEST(VoiceActivity, DigitalSilenceHasAFloorAndNoVoice) {
  const VoiceTrack t = voice_track(std::vector<std::int16_t>(16000, 0), 16000, 0);
  EXPECT_EQ(t.level_db.size(), 50u);
  EXPECT_EQ(t.floor_db, -70);
  EXPECT_EQ(voice_stop(t, 100, 900), 100);
  EXPECT_EQ(voice_start(voice_track({}, 16000, 0), 100, 0), 100);
}

}  // namespace
}  // namespace base

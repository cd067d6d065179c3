#pragma once
// Where a voice sounds in a recording: the level of each 20 ms frame against
// the recording's noise floor. Clips read it to end where the voice stops
// rather than where a recogniser placed its last word (a recogniser may end
// a word early, or drop the last one), and anything that cuts speech at its
// pauses can read the same silences.

#include <cstdint>
#include <span>
#include <vector>

namespace base {

inline constexpr std::int64_t kVoiceFrameMs = 20;

// The levels of a stretch of mono sound, one a frame, in dB of full scale.
struct VoiceTrack {
  std::int64_t origin_ms = 0;   // where the first frame starts in the recording
  std::vector<double> level_db;  // digital silence reads as kSilentDb
  double floor_db = 0;           // the noise floor: see noise_floor_db
};

inline constexpr double kSilentDb = -100;

// The frames of `samples` (16-bit, mono, `rate` per second) that start at
// `origin_ms`, and their noise floor.
VoiceTrack voice_track(std::span<const std::int16_t> samples, int rate, std::int64_t origin_ms);

// The noise floor: the level a tenth of the frames stay under (speech
// leaves that many quiet between words and sentences), at least 15 dB under
// the median frame's, but no lower than -70 dB, so that the dither of
// near-silence is not taken for a voice.
double noise_floor_db(const std::vector<double>& level_db);

// How loud a frame must be over the floor to be a voice, and how long the
// sound must stay under that before a voice counts as stopped (a stop
// consonant or a breath inside a word is shorter).
struct VoiceRule {
  double over_floor_db = 9;
  std::int64_t quiet_ms = 160;
};

// The time at or after `from_ms` where the voice stops: the start of the
// first quiet stretch of rule.quiet_ms from there on; `limit_ms` when the
// voice goes on to it (or the track ends first, at its end).
std::int64_t voice_stop(const VoiceTrack& track, std::int64_t from_ms, std::int64_t limit_ms,
                        const VoiceRule& rule = {});

// The time at or before `from_ms` where the voice starts: the end of the
// last quiet stretch of rule.quiet_ms before it; `limit_ms` (earlier) when
// the voice runs back to it.
std::int64_t voice_start(const VoiceTrack& track, std::int64_t from_ms, std::int64_t limit_ms,
                         const VoiceRule& rule = {});

}  // namespace base

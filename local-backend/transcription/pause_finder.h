#pragma once
// Pauses found in the sound itself: the level of every 10 ms of 16 kHz mono
// audio, and the stretches of a span that stay near that span's quiet end.
// Nothing absolute is assumed about a level (a room's hiss, a recording's
// gain), so a pause is what is quiet for this sound, and the same samples
// always give the same pauses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace localbackend {

// One level frame: 10 ms at 16 kHz.
inline constexpr std::size_t kLevelFrameSamples = 160;
// The level given to digital silence.
inline constexpr float kSilenceDb = -100.0f;

// The frame's RMS level in dB of full scale, at least kSilenceDb.
float frame_level_db(std::span<const std::int16_t> frame);

// The level of each whole frame of little-endian 16-bit mono samples
// (a partial frame at the end is left out).
std::vector<float> frame_levels(std::string_view pcm_bytes);

// A run of frames: `first` and `count` in frames of the levels given.
struct QuietRun {
  std::size_t first = 0;
  std::size_t count = 0;
};

// The level at or under which a frame of `levels` counts as quiet: the
// span's tenth-percentile level (its background, as a talk pauses for more
// than a tenth of its time) raised by `margin_db`.
float quiet_level(std::span<const float> levels, float margin_db = 12.0f);

// Every run of frames at or under `at_most_db`, in order.
std::vector<QuietRun> quiet_runs(std::span<const float> levels, float at_most_db);

// The longest run of quiet frames (quiet_level) in `levels`, the earliest of
// equals; nothing for no frames.
std::optional<QuietRun> longest_pause(std::span<const float> levels);

}  // namespace localbackend

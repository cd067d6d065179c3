#pragma once
// A sound device stream seen by the pump: its format, and a start that makes
// the device (or its stand-in) call back for interleaved float samples until
// the output is destroyed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.h"

namespace tv::player {

using OutputCallback = std::function<void(float* samples, std::size_t count)>;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual std::uint32_t rate() const = 0;
  virtual std::uint16_t channels() const = 0;
  // Begins calling `callback` from the output's own thread.
  virtual base::Status start(OutputCallback callback) = 0;
};

// 48 kHz stereo with no device: a thread that pulls rate/100 frames every
// 10 ms, paced by the monotonic clock, so the playback clock runs in real
// time on machines without a sound server.
std::unique_ptr<AudioOutput> make_null_output();

// The sound server's default sink (float32 at its own rate and channels, a
// 20–40 ms buffer); an error when no server answers.
base::Result<std::unique_ptr<AudioOutput>> open_pulse_output();

}  // namespace tv::player

#pragma once
// The audio pump: the one output stream of the process and the output
// callback that plays the installed player's ring and moves its clock.
// Players attach their feed when the reconciler installs them and detach only
// their own feed when they are released.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/error.h"
#include "native_player/audio/audio_feed.h"
#include "native_player/audio/audio_output.h"

namespace tv::player {

class Pump {
 public:
  Pump(std::uint32_t device_rate, std::uint16_t device_channels)
      : rate_(device_rate), channels_(device_channels ? device_channels : 1) {}

  std::uint32_t device_rate() const { return rate_; }
  std::uint16_t device_channels() const { return channels_; }

  // Installs `feed` as what the device plays. The pump pauses (the new
  // player starts paused and gets Play from the reconciler) and the feed's
  // own rate, counters and queues carry on.
  void attach(std::shared_ptr<AudioFeed> feed);
  // Removes `feed` when it is the one installed; any other feed stays.
  void detach(const AudioFeed* feed);
  std::shared_ptr<AudioFeed> attached() const;
  // The installed feed's rate (1.0 with none).
  float rate() const;

  // The device's callback: fills `out` with `count` interleaved samples.
  void output_callback(float* out, std::size_t count);

  std::atomic<bool> paused{true};
  std::atomic<float> volume{1.0f};

 private:
  const std::uint32_t rate_;
  const std::uint16_t channels_;
  mutable std::mutex mu_;
  std::shared_ptr<AudioFeed> feed_;
};

// Pushes interleaved samples into the feed's ring, waiting in 5 ms steps while
// it is full. Returns true when `abort` was set before every sample was in.
bool push_audio_samples(AudioFeed& feed, std::span<const float> samples, const std::atomic<bool>& abort);

// The player's gap list (sorted by start): the first [start, end) holding ms.
struct Gap {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool operator==(const Gap&) const = default;
};
const Gap* find_gap_at(const std::vector<Gap>& gaps, std::int64_t ms);

namespace audio_pump {

// Opens the sound server's output, or the null output when none answers
// (logged once). Errors only when a pump exists already.
base::Status init();
// The same with a given output (tests, the benchmark).
base::Status init_with(std::unique_ptr<AudioOutput> output);
// The process pump; nothing before init.
Pump* get();
void set_output_volume(float volume);

}  // namespace audio_pump

}  // namespace tv::player

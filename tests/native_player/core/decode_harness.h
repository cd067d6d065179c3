#pragma once
// Runs a real decode thread on a fixture file with a manual playback clock:
// the test reads the frames it sends, a drainer stands in for the output and
// throws the sound away without moving the clock.

#include <chrono>
#include <functional>
#include <vector>
#include <thread>

#include "native_player/decode/decode_loop.h"
#include "player_fixture.h"

namespace tv::player::testing {

// Polls `pred` every 2 ms for up to `limit`.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

struct DecodeHarness {
  Pump pump{48000, 2};
  std::shared_ptr<PlaybackClock> clock = std::make_shared<PlaybackClock>(48000);
  std::shared_ptr<AudioFeed> feed = std::make_shared<AudioFeed>(48000, 2, clock);
  std::shared_ptr<FrameChannel> frames = std::make_shared<FrameChannel>(128);
  std::shared_ptr<PlayerControl> control = std::make_shared<PlayerControl>();
  std::shared_ptr<WantedSize> wanted = std::make_shared<WantedSize>();
  std::shared_ptr<FrameBufferPool> buffers = std::make_shared<FrameBufferPool>();
  std::atomic<bool> done{false};
  std::thread decoder, drainer;

  DecodeHarness() { control->pump = &pump; }
  void start(const std::string& path, std::int64_t initial_start_ms = 0) {
    DecodeInputs in{path, initial_start_ms, 48000, 2, feed, frames, clock, control, wanted, buffers};
    decoder = std::thread([in] { decode_thread_main(in); });
    drainer = std::thread([this] {
      while (!done) {
        {
          std::lock_guard lk(feed->consumer_mu);
          feed->ring.discard(1 << 16);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~DecodeHarness() {
    control->stop = true;
    frames->close();
    if (decoder.joinable()) decoder.join();
    done = true;
    if (drainer.joinable()) drainer.join();
  }
  std::optional<VideoFrame> next(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return frames->recv_for(limit);
  }
  void play() { control->paused = false; }
  // Playing through to the end: every frame sent until the loop pauses at
  // the end of the file with nothing left in the channel.
  std::vector<VideoFrame> until_end() {
    std::vector<VideoFrame> got;
    eventually([&] {
      while (auto f = frames->try_recv()) got.push_back(std::move(*f));
      return control->paused.load() && frames->size() == 0;
    });
    return got;
  }
};

}  // namespace tv::player::testing

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "native_player/audio/audio_output.h"

namespace tv::player {

namespace {

class NullOutput final : public AudioOutput {
 public:
  ~NullOutput() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::uint32_t rate() const override { return 48000; }
  std::uint16_t channels() const override { return 2; }

  base::Status start(OutputCallback callback) override {
    thread_ = std::thread([this, cb = std::move(callback)] {
      const std::size_t frames = rate() / 100;
      std::vector<float> buf(frames * channels());
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        cb(buf.data(), buf.size());
        next += std::chrono::milliseconds(10);
        const auto now = std::chrono::steady_clock::now();
        // After a long stall (a stopped debugger, a loaded machine) resume
        // from now instead of calling back in a burst to catch up.
        if (next + std::chrono::milliseconds(100) < now) next = now;
        std::this_thread::sleep_until(next);
      }
    });
    return base::ok_status();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> make_null_output() { return std::make_unique<NullOutput>(); }

}  // namespace tv::player

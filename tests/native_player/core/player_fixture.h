#pragma once
// Stand-ins at the player's edges: a view that records what it was asked to
// show, and a clock whose sleeps return at once after moving time forward
// (optionally moving the playback clock with it, as played sound would).

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"
#include "native_player/present/frame_view.h"

namespace tv::player::testing {

inline std::string fixture(const std::string& name) { return std::string(TV_PLAYER_FIXTURES) + "/" + name; }

class RecordingView final : public FrameView {
 public:
  RecordingView(std::uint32_t w, std::uint32_t h) : w_(w), h_(h), crop_(h ? float(w) / float(h) : 1.0f) {}

  base::Status upload_bgra(std::span<const std::uint8_t> bgra, std::uint32_t w, std::uint32_t h) override {
    if (auto st = check_upload_size(bgra.size(), w, h); !st) return st;
    if (w != w_ || h != h_) return base::make_error("upload_bgra: {}x{} for a {}x{} view", w, h, w_, h_);
    std::lock_guard lk(mu_);
    last_.assign(bgra.begin(), bgra.begin() + static_cast<std::ptrdiff_t>(std::size_t(w_) * 4 * h_));
    ++uploads_;
    return base::ok_status();
  }
  base::Status upload_frame(FrameBytes bgra, std::uint32_t w, std::uint32_t h, Order order = Order::replaces) override {
    {
      std::lock_guard lk(mu_);
      orders_.push_back(order);
    }
    return upload_bgra(bgra, w, h);
  }
  base::Status present() override {
    std::lock_guard lk(mu_);
    ++presents_;
    centers_.push_back(crop_.center_x.load());
    return base::ok_status();
  }
  CropState& crop() override { return crop_; }

  int presents() {
    std::lock_guard lk(mu_);
    return presents_;
  }
  std::vector<std::uint8_t> last() {
    std::lock_guard lk(mu_);
    return last_;
  }
  // How each picture handed over relates to the one before.
  std::vector<Order> orders() {
    std::lock_guard lk(mu_);
    return orders_;
  }

 private:
  std::uint32_t w_, h_;
  CropState crop_;
  std::mutex mu_;
  std::vector<std::uint8_t> last_;
  std::vector<Order> orders_;
  int uploads_ = 0, presents_ = 0;
  std::vector<float> centers_;
};

// Sleeping moves this clock forward at once and runs `on_sleep` (a test
// advances the playback clock there); every sleep is recorded.
class StepClock final : public base::Clock {
 public:
  std::int64_t now_unix_ms() override { return 1'700'000'000'000 + mono_; }
  std::int64_t mono_ms() override { return mono_; }
  void sleep_ms(std::int64_t ms) override {
    sleeps.push_back(ms);
    mono_ += ms;
    if (on_sleep) on_sleep(ms);
  }
  std::function<void(std::int64_t)> on_sleep;
  std::vector<std::int64_t> sleeps;

 private:
  std::int64_t mono_ = 0;
};

// The frame index a fixture picture shows: its grey level is
// 16 + 3 x (index mod 64) in video range, so index mod 64 comes back.
inline int frame_index_mod64(std::span<const std::uint8_t> bgra) {
  if (bgra.size() < 4) return -1;
  // Middle pixel, its grey as the mean of the channels (a scaled-down
  // picture may tint a level either way); video range 16..235 to full range.
  const std::size_t mid = (bgra.size() / 8) * 4;
  const double full = (double(bgra[mid]) + bgra[mid + 1] + bgra[mid + 2]) / 3.0;
  const double y = full * 219.0 / 255.0 + 16.0;
  return static_cast<int>((y - 16.0) / 3.0 + 0.5);
}

}  // namespace tv::player::testing

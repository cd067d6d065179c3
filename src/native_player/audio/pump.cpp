#include "native_player/audio/pump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/log.h"

namespace tv::player {

void Pump::attach(std::shared_ptr<AudioFeed> feed) {
  std::lock_guard lk(mu_);
  feed_ = std::move(feed);
  paused.store(true, std::memory_order_relaxed);
}

void Pump::detach(const AudioFeed* feed) {
  std::shared_ptr<AudioFeed> old;
  {
    std::lock_guard lk(mu_);
    if (feed_.get() != feed) return;
    old = std::move(feed_);
  }
}

std::shared_ptr<AudioFeed> Pump::attached() const {
  std::lock_guard lk(mu_);
  return feed_;
}

float Pump::rate() const {
  std::lock_guard lk(mu_);
  return feed_ ? feed_->rate.load(std::memory_order_relaxed) : 1.0f;
}

void Pump::output_callback(float* out, std::size_t n) {
  std::lock_guard lk(mu_);
  AudioFeed* feed = feed_.get();
  if (!feed) {
    std::fill(out, out + n, 0.0f);
    return;
  }
  std::lock_guard ck(feed->consumer_mu);
  const bool p = paused.load(std::memory_order_relaxed);
  const bool m = feed->muted.load(std::memory_order_relaxed);
  float g = feed->gain.load(std::memory_order_relaxed);
  std::size_t count = 0;
  if (!(p && !m && g == 0.0f)) {
    count = feed->ring.pop(out, n);
    const float target = (p || m) ? 0.0f : 1.0f;
    const float vol = volume.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
      if (std::fabs(g - target) > 1.0f / 256) {
        g = g < target ? std::min(g + 1.0f / 128, target) : std::max(g - 1.0f / 128, target);
      } else {
        g = target;
      }
      out[i] *= g * vol;
    }
    feed->gain.store(g, std::memory_order_relaxed);
  }
  std::fill(out + count, out + n, 0.0f);

  const std::uint64_t frames = count / feed->channels;
  const std::uint64_t popped = feed->popped_frames.fetch_add(frames, std::memory_order_relaxed) + frames;
  {
    std::lock_guard rk(feed->rate_mu_);
    while (!feed->rate_changes_.empty() && feed->rate_changes_.front().position_frames <= popped) {
      feed->rate.store(feed->rate_changes_.front().rate, std::memory_order_relaxed);
      feed->rate_changes_.pop_front();
    }
  }
  const double advance =
      static_cast<double>(frames) * feed->rate.load(std::memory_order_relaxed) + feed->rate_carry;
  const double whole = std::floor(advance);
  feed->rate_carry = advance - whole;
  if (whole > 0) feed->clock->add_frames(static_cast<std::uint64_t>(whole));

  if (p) return;  // gap marks wait while paused
  std::lock_guard gk(feed->gap_mu_);
  while (!feed->gap_marks_.empty() && popped >= feed->gap_marks_.front().boundary_frames) {
    const GapMark mark = feed->gap_marks_.front();
    const std::int64_t now = feed->clock->now_ms();
    if (now < mark.target_ms) {
      // Another writer is re-anchoring: keep the mark for the next call
      // rather than wait on the real-time thread.
      if (!feed->clock->try_reanchor(mark.target_ms)) break;
      base::diag("pump/gap-mark", "popped={} >= boundary={} -> clock={} -> jump to {}", popped,
                 mark.boundary_frames, now, mark.target_ms);
    } else {
      base::diag("pump/gap-mark", "SKIP stale: clock={} already >= target={} (popped={} boundary={})",
                 now, mark.target_ms, popped, mark.boundary_frames);
    }
    feed->gap_marks_.pop_front();
  }
}

bool push_audio_samples(AudioFeed& feed, std::span<const float> samples, const std::atomic<bool>& abort) {
  if (samples.empty()) return false;
  feed.pushed_frames.fetch_add(samples.size() / feed.channels, std::memory_order_relaxed);
  std::size_t done = 0;
  for (;;) {
    done += feed.ring.push(samples.data() + done, samples.size() - done);
    if (done == samples.size()) return false;
    if (abort.load(std::memory_order_relaxed)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

const Gap* find_gap_at(const std::vector<Gap>& gaps, std::int64_t ms) {
  for (const Gap& g : gaps) {
    if (g.start_ms > ms) return nullptr;
    if (ms < g.end_ms) return &g;
  }
  return nullptr;
}

namespace audio_pump {

namespace {

struct Holder {
  std::mutex mu;
  std::unique_ptr<Pump> pump;
  std::unique_ptr<AudioOutput> output;
};
Holder& holder() {
  static Holder* h = new Holder;  // lives past exit: the output thread may still call back
  return *h;
}
std::atomic<Pump*> current{nullptr};

}  // namespace

base::Status init_with(std::unique_ptr<AudioOutput> output) {
  Holder& h = holder();
  std::lock_guard lk(h.mu);
  if (h.pump) return base::Error("PUMP already initialised");
  h.pump = std::make_unique<Pump>(output->rate(), output->channels());
  Pump* p = h.pump.get();
  if (auto st = output->start([p](float* out, std::size_t n) { p->output_callback(out, n); }); !st) {
    h.pump.reset();
    return st;
  }
  h.output = std::move(output);
  current.store(p);
  base::diag("audio_pump", "initialised: rate={} ch={}", p->device_rate(), p->device_channels());
  return base::ok_status();
}

base::Status init() {
  if (get()) return base::Error("PUMP already initialised");
  auto pulse = open_pulse_output();
  if (pulse) return init_with(std::move(*pulse));
  base::diag("audio_pump", "no sound server ({}); playing into the null output", pulse.error().chain());
  return init_with(make_null_output());
}

Pump* get() { return current.load(); }

void set_output_volume(float v) {
  if (Pump* p = get()) p->volume.store(v, std::memory_order_relaxed);
}

}  // namespace audio_pump

}  // namespace tv::player

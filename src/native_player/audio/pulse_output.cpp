// The sound server's default sink through libpulse's threaded main loop: the
// stream's write callback runs on the loop's thread and asks the pump for
// exactly the bytes the server wants, so the server paces the pump.

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "base/log.h"
#include "native_player/audio/audio_output.h"

namespace tv::player {

namespace {

// connect() has to succeed before start(), because it finds the rate and channel count the stream
// is made with. Once the loop's thread runs, the calling thread touches the context and stream
// only under the loop's lock. Libpulse runs the callbacks below on the loop's thread: the state
// and server-info ones wake a waiting caller, while the write one pulls samples from the stored
// callback.
class PulseOutput final : public AudioOutput {
 public:
  ~PulseOutput() override {
    if (loop_) {
      // The stream goes before the context it belongs to. The lock must be released before the
      // stop, which waits for the loop's thread and would hang if that thread were waiting for the
      // lock. The null checks let this run after a connect() that failed early.
      pa_threaded_mainloop_lock(loop_);
      if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
      }
      if (ctx_) {
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
      }
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
      pa_threaded_mainloop_free(loop_);
    }
  }

  base::Status connect() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return base::Error("pa_threaded_mainloop_new failed");
    ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tessarvolde");
    if (!ctx_) return base::Error("pa_context_new failed");
    // Without this signal the wait below would not wake when the connection state changes.
    pa_context_set_state_callback(ctx_, &PulseOutput::signal_loop, loop_);
    // With autospawn off, a missing server is reported as an error instead of being launched.
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return base::make_error("connect: {}", pa_strerror(pa_context_errno(ctx_)));
    }
    if (pa_threaded_mainloop_start(loop_) < 0) return base::Error("pa_threaded_mainloop_start failed");
    // The loop's thread is running from here on, so the state is read under its lock.
    pa_threaded_mainloop_lock(loop_);
    base::Status st = base::ok_status();
    for (;;) {
      const pa_context_state_t s = pa_context_get_state(ctx_);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) {
        st = base::make_error("connect: {}", pa_strerror(pa_context_errno(ctx_)));
        break;
      }
      // The wait gives up the lock while it sleeps, which lets the loop's thread make progress. A
      // wake-up can have another cause, so the state is read again each time.
      pa_threaded_mainloop_wait(loop_);
    }
    if (st) {
      pa_operation* op = pa_context_get_server_info(ctx_, &PulseOutput::on_server_info, this);
      while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
      if (op) pa_operation_unref(op);
      // Both stay zero unless the server-info callback received a usable format, so this also
      // catches a query that failed.
      if (rate_ == 0 || channels_ == 0) st = base::Error("server info without a sample format");
    }
    pa_threaded_mainloop_unlock(loop_);
    return st;
  }

  std::uint32_t rate() const override { return rate_; }
  std::uint16_t channels() const override { return channels_; }

  base::Status start(OutputCallback callback) override {
    // The callback is stored before the flag is released; on_write acquires the flag, so it cannot
    // see a half-assigned function.
    callback_ = std::move(callback);
    callback_set_.store(true, std::memory_order_release);
    pa_threaded_mainloop_lock(loop_);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate_.load(), static_cast<std::uint8_t>(channels_.load())};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, channels_, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(ctx_, "playback", &spec, &map);
    base::Status st = base::ok_status();
    if (!stream_) {
      st = base::make_error("stream: {}", pa_strerror(pa_context_errno(ctx_)));
    } else {
      pa_stream_set_state_callback(stream_, &PulseOutput::signal_stream, loop_);
      pa_stream_set_write_callback(stream_, &PulseOutput::on_write, this);
      // About 30 ms of buffer: low enough for the clock to follow the sound
      // closely, high enough not to underrun on a loaded machine.
      pa_buffer_attr attr;
      attr.maxlength = static_cast<std::uint32_t>(-1);
      // At 48000 Hz stereo a frame is 8 bytes, so 30 ms is 1440 frames or 11520 bytes, and the 10
      // ms minimum request below is 3840 bytes. The fields set to -1 leave the choice to the
      // server.
      attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(30'000, &spec));
      attr.prebuf = static_cast<std::uint32_t>(-1);
      attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
      attr.fragsize = static_cast<std::uint32_t>(-1);
      // Makes the server treat the target length as the latency of the whole path, sink included,
      // and not of this stream's buffer alone.
      const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
      if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        st = base::make_error("stream: {}", pa_strerror(pa_context_errno(ctx_)));
      } else {
        for (;;) {
          const pa_stream_state_t s = pa_stream_get_state(stream_);
          if (s == PA_STREAM_READY) break;
          if (!PA_STREAM_IS_GOOD(s)) {
            st = base::make_error("stream: {}", pa_strerror(pa_context_errno(ctx_)));
            break;
          }
          // connect_playback only begins the connection; the stream's state callback wakes this
          // wait as it proceeds.
          pa_threaded_mainloop_wait(loop_);
        }
      }
    }
    pa_threaded_mainloop_unlock(loop_);
    return st;
  }

 private:
  static void signal_loop(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }
  static void signal_stream(pa_stream* s, void* loop) {
    // A stream can also fail long after start() has returned, when nobody is waiting, so the
    // failure is logged here.
    if (pa_stream_get_state(s) == PA_STREAM_FAILED) {
      base::diag("audio_pump", "stream error: {}", pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    }
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }
  static void on_server_info(pa_context*, const pa_server_info* info, void* self_ptr) {
    auto* self = static_cast<PulseOutput*>(self_ptr);
    if (info && info->sample_spec.rate > 0 && info->sample_spec.channels > 0) {
      // A sink at 384000 Hz is opened at 192000, and the server converts the difference. The
      // stream and the values reported to the pump both use the clamped numbers.
      self->rate_ = std::clamp<std::uint32_t>(info->sample_spec.rate, 8000, 192000);
      self->channels_ = std::clamp<std::uint16_t>(info->sample_spec.channels, 1, 8);
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }
  static void on_write(pa_stream* s, std::size_t nbytes, void* self_ptr) {
    auto* self = static_cast<PulseOutput*>(self_ptr);
    const std::size_t frame_bytes = sizeof(float) * self->channels_.load();
    if (!self->callback_set_.load(std::memory_order_acquire)) return;
    // The server may grant a smaller buffer than was asked for, so the request is filled in
    // several rounds.
    while (nbytes >= frame_bytes) {
      void* data = nullptr;
      std::size_t len = nbytes;
      if (pa_stream_begin_write(s, &data, &len) < 0 || !data) return;
      // Keeps channels aligned by writing whole frames only: with 6 channels a frame is 24 bytes,
      // so 4096 bytes become 4080.
      len -= len % frame_bytes;
      if (len == 0) {
        // A buffer that was begun has to be written or cancelled; here not even one frame fits.
        pa_stream_cancel_write(s);
        return;
      }
      // The samples are produced straight into the server's buffer; the count is in floats, not
      // frames or bytes.
      self->callback_(static_cast<float*>(data), len / sizeof(float));
      pa_stream_write(s, data, len, nullptr, 0, PA_SEEK_RELATIVE);
      // The minimum stops the unsigned remainder from wrapping if the granted length exceeds what
      // was left.
      nbytes -= std::min(nbytes, len);
    }
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_stream* stream_ = nullptr;
  // Written on the loop's thread, read on the caller's: the loop's own lock
  // orders them, but atomics say so where the code can see it.
  std::atomic<std::uint32_t> rate_{0};
  // Zero means that no server format has arrived yet.
  std::atomic<std::uint16_t> channels_{0};
  OutputCallback callback_;
  std::atomic<bool> callback_set_{false};
};

}  // namespace

base::Result<std::unique_ptr<AudioOutput>> open_pulse_output() {
  auto out = std::make_unique<PulseOutput>();
  // On failure the destructor of the local object takes down whatever connect() had set up.
  if (auto st = out->connect(); !st) return st.error();
  return std::unique_ptr<AudioOutput>(std::move(out));
}

}  // namespace tv::player

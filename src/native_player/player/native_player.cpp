/*
 * Builds a player as a set of shared parts with three threads working on them, and takes it apart
 * again. Decoded frames pass through the frame channel to the present thread, which draws them on
 * the view, while the command thread changes the control state the others read. The threads hold
 * shared pointers to the parts and not to the player, so release() has to end and join them before
 * the player is gone.
 */
#include "native_player/player/native_player.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <pthread.h>

#include "base/log.h"
#include "media/ffmpeg/demuxer.h"
#include "native_player/decode/decode_loop.h"
#include "native_player/present/latency.h"

namespace tv::player {

// Each failure ends in the default size, so the caller cannot tell a probed 1920 x 1080 from a
// fallback.
std::pair<std::uint32_t, std::uint32_t> probe_video_size(const std::string& path) {
  constexpr std::pair<std::uint32_t, std::uint32_t> kDefault{1920, 1080};
  if (!init_ffmpeg_once().ok()) return kDefault;
  auto dm = open_demuxer(path);
  if (!dm) return kDefault;
  const AVCodecParameters* par = dm->input->streams[dm->video_stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return kDefault;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return kDefault;
  std::pair<std::uint32_t, std::uint32_t> size = kDefault;
  // The size is read from the opened decoder, and one outside 1..16384 on either side counts as
  // unknown. From here there is a single exit, so the context is freed on failure too.
  if (avcodec_parameters_to_context(ctx, par) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0 && ctx->width > 0 &&
      ctx->height > 0 && ctx->width <= 16384 && ctx->height <= 16384) {
    size = {static_cast<std::uint32_t>(ctx->width), static_cast<std::uint32_t>(ctx->height)};
  }
  avcodec_free_context(&ctx);
  return size;
}

base::Result<std::unique_ptr<NativePlayer>> build_player(const std::string& path, std::int64_t start_ms,
                                                         BuildEnv& env) {
  base::Clock& time = env.time ? *env.time : base::clock();
  Pump* pump = env.pump ? env.pump : audio_pump::get();
  // A pump without a rate or channels would give an empty ring below.
  if (!pump || pump->device_rate() == 0 || pump->device_channels() == 0) {
    return base::Error("audio_pump not initialised — call init() at app startup");
  }
  if (!env.make_view) return base::Error("no video view available");
  const auto [w, h] = probe_video_size(path);
  const std::int64_t t1 = time.mono_ms();
  auto view = env.make_view(w, h);
  if (!view) return view.error();
  base::diag("player/timing", "MetalView::new: {}ms", time.mono_ms() - t1);

  std::unique_ptr<NativePlayer> p(new NativePlayer);
  p->path_ = path;
  p->width_ = w;
  p->height_ = h;
  p->pump_ = pump;
  p->view_ = std::move(*view);
  p->commands_ = std::make_shared<CommandChannel>();
  p->control_ = std::make_shared<PlayerControl>();
  // Held as a plain pointer here and in the player, so the pump must outlive both.
  p->control_->pump = pump;
  p->clock_ = std::make_shared<PlaybackClock>(pump->device_rate());
  p->frames_ = std::make_shared<FrameChannel>(128);
  // Half a second of samples over all channels: 48000 Hz with 2 channels gives 48000.
  const std::size_t ring = static_cast<std::size_t>(pump->device_rate()) * pump->device_channels() / 2;
  p->feed_ = std::make_shared<AudioFeed>(ring, pump->device_channels(), p->clock_);
  p->av_ = std::make_shared<AvSync>();

  p->buffers_ = std::make_shared<FrameBufferPool>();
  // The wanted size lives inside the view; its pointer shares the view's ownership and so stays
  // valid as long as the decode thread holds it.
  DecodeInputs di{path,
                  start_ms,
                  pump->device_rate(),
                  pump->device_channels(),
                  p->feed_,
                  p->frames_,
                  p->clock_,
                  p->control_,
                  std::shared_ptr<const WantedSize>(p->view_, &p->view_->wanted_size()),
                  p->buffers_};
  p->threads_.emplace_back([di]() mutable {
    pthread_setname_np(pthread_self(), "tv-decode");
    decode_thread_main(std::move(di));
  });
  PresentInputs pi{*p->frames_, *p->view_, *p->clock_, *p->control_, *p->av_, time, video_latency_ms(),
                   p->feed_.get()};
  // The present thread keeps what its inputs refer to alive.
  p->threads_.emplace_back([pi, keep = std::make_tuple(p->frames_, p->view_, p->clock_, p->control_, p->av_,
                                                         p->feed_)] {
    pthread_setname_np(pthread_self(), "tv-present");
    present_loop(pi);
  });
  p->threads_.emplace_back([cmds = p->commands_, control = p->control_] { command_loop(*cmds, *control); });
  return p;
}

// Joining comes last, once each wait has a way to end: Stop or the close ends the command loop,
// and closing the frames wakes a present thread waiting for one. Must not run on one of the
// player's own threads, which would then join itself.
void NativePlayer::release() {
  if (pump_ && feed_) pump_->detach(feed_.get());
  if (commands_) {
    commands_->send(cmd::Stop{});
    commands_->close();
  }
  // Set here too, so the other threads need not wait for the command thread to get through queued
  // commands to Stop.
  if (control_) control_->stop = true;
  if (frames_) frames_->close();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

NativePlayer::~NativePlayer() { release(); }

void PlayerHandle::seek(std::int64_t ms) {
  base::diag("diag/scrub", "NativePlayer::seek({}) sending Cmd::Seek", ms);
  send(cmd::Seek{ms});
}

}  // namespace tv::player

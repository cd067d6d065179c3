/*
 * Turns compressed packets of one stream into interleaved float samples at a fixed rate and
 * channel count. Opening prepares the codec context, the resampler and two frames that are reused
 * for the object's life. Decoding sends a packet, takes out the frames it yields one by one, and
 * passes them through the resampler onto the end of the caller's vector. The input rate, format
 * and channel count last seen are remembered, so a change in mid-stream resets the resampler
 * before conversion.
 */
#include "native_player/audio/audio_decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "media/ffmpeg/demuxer.h"

namespace tv::player {

base::Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const AVStream& stream, std::uint32_t out_rate,
                                                               std::uint16_t out_channels) {
  // The object owns what is allocated below, so an early error return frees the half-built state
  // through the destructor.
  std::unique_ptr<AudioDecoder> d(new AudioDecoder);
  d->out_rate_ = out_rate;
  d->out_channels_ = out_channels;
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) return base::Error("audio decoder not found");
  d->ctx_ = avcodec_alloc_context3(codec);
  if (!d->ctx_) return base::Error("out of memory");
  int rc = avcodec_parameters_to_context(d->ctx_, stream.codecpar);
  if (rc >= 0) rc = avcodec_open2(d->ctx_, codec, nullptr);
  if (rc < 0) return base::Error(av_error_text(rc));
  if (d->ctx_->sample_rate <= 0 || d->ctx_->ch_layout.nb_channels <= 0) {
    return base::Error("audio stream without sample rate or channels");
  }
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, out_channels);
  rc = swr_alloc_set_opts2(&d->swr_, &out_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(out_rate), &d->ctx_->ch_layout,
                           d->ctx_->sample_fmt, d->ctx_->sample_rate, 0, nullptr);
  if (rc >= 0) rc = swr_init(d->swr_);
  if (rc < 0) return base::make_error("swr_alloc/init: {}", av_error_text(rc));
  d->in_rate_ = d->ctx_->sample_rate;
  d->in_format_ = d->ctx_->sample_fmt;
  d->in_channels_ = d->ctx_->ch_layout.nb_channels;
  d->frame_ = av_frame_alloc();
  d->out_frame_ = av_frame_alloc();
  if (!d->frame_ || !d->out_frame_) return base::Error("out of memory");
  return d;
}

// The FFmpeg free functions used here accept null, so this also works when opening stopped part
// way.
AudioDecoder::~AudioDecoder() {
  av_frame_free(&frame_);
  av_frame_free(&out_frame_);
  swr_free(&swr_);
  avcodec_free_context(&ctx_);
}

// Drops what the codec has buffered, so packets from a new position are not decoded against data
// from the old one.
void AudioDecoder::flush() { avcodec_flush_buffers(ctx_); }

namespace {

std::size_t append_frame_samples(const AVFrame& f, std::vector<float>& out, std::uint16_t channels) {
  const std::size_t n = static_cast<std::size_t>(f.nb_samples) * channels;
  // Packed float keeps all channels in the first plane, so its size must cover them all: 1024
  // stereo samples need 2048 floats, or 8192 bytes. A shorter or empty plane adds nothing.
  if (f.nb_samples <= 0 || !f.data[0] || f.linesize[0] < 0 ||
      static_cast<std::size_t>(f.linesize[0]) < n * sizeof(float)) {
    return 0;
  }
  const float* p = reinterpret_cast<const float*>(f.data[0]);
  out.insert(out.end(), p, p + n);
  return n;
}

}  // namespace

std::int64_t resample_room(std::int64_t in_samples, std::int64_t in_rate, std::int64_t out_rate) {
  if (in_rate <= 0) in_rate = out_rate;
  // 1024 samples from 44100 to 48000 Hz give 1114 + 256 = 1370. The clamp keeps the result between
  // 256 and 4194304, which fits the int of a frame's sample count.
  return std::clamp<std::int64_t>(in_samples * out_rate / in_rate + 256, 256, 1 << 22);
}

base::Status AudioDecoder::convert(AVFrame* in, std::vector<float>& out) {
  // The unref clears the format, layout and rate along with the old buffer, so they must be set
  // again before a new buffer is requested.
  av_frame_unref(out_frame_);
  out_frame_->format = AV_SAMPLE_FMT_FLT;
  av_channel_layout_default(&out_frame_->ch_layout, out_channels_);
  out_frame_->sample_rate = static_cast<int>(out_rate_);
  // A null input asks the resampler for samples it still holds; the room is then just the 256
  // spare ones.
  const std::int64_t in_samples = in ? in->nb_samples : 0;
  const std::int64_t in_rate = in && in->sample_rate > 0 ? in->sample_rate : ctx_->sample_rate;
  // This is capacity for now; the conversion replaces it with the number of samples written, which
  // the append below relies on.
  out_frame_->nb_samples = static_cast<int>(resample_room(in_samples, in_rate, out_rate_));
  int rc = av_frame_get_buffer(out_frame_, 0);
  if (rc < 0) return base::make_error("audio receive_frame: {}", av_error_text(rc));
  rc = swr_convert_frame(swr_, out_frame_, in);
  if (rc < 0) return base::Error(av_error_text(rc));
  append_frame_samples(*out_frame_, out, out_channels_);
  return base::ok_status();
}

base::Status AudioDecoder::decode(const AVPacket& packet, std::vector<float>& out) {
  int rc = avcodec_send_packet(ctx_, &packet);
  if (rc < 0) return base::Error(av_error_text(rc));
  for (;;) {
    rc = avcodec_receive_frame(ctx_, frame_);
    // The normal way out: the decoder needs another packet or has ended. One packet may yield no
    // frame or several.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return base::ok_status();
    if (rc < 0) return base::make_error("audio receive_frame: {}", av_error_text(rc));
    // A stream whose layout or rate changes mid-file would make the
    // resampler refuse every frame: re-make it for the new input.
    if (frame_->sample_rate != in_rate_ || frame_->format != in_format_ ||
        frame_->ch_layout.nb_channels != in_channels_) {
      // Conversion below reconfigures from the frame's own properties.
      swr_close(swr_);
      // Remembered so that the next frame of the same kind does not close the resampler again.
      in_rate_ = frame_->sample_rate;
      in_format_ = frame_->format;
      in_channels_ = frame_->ch_layout.nb_channels;
    }
    auto st = convert(frame_, out);
    av_frame_unref(frame_);
    if (!st) return st;
    while (swr_get_delay(swr_, 1) > 0) {
      if (auto more = convert(nullptr, out); !more) return more;
    }
  }
}

}  // namespace tv::player

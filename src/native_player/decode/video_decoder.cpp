#include "native_player/decode/video_decoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "base/log.h"
#include "base/clock.h"
#include "media/ffmpeg/demuxer.h"
#include "native_player/demux/timebase.h"

namespace tv::player {

namespace {

// Room after a picture for the scaler's writes past the end of its last row.
constexpr std::size_t kScalerSlack = 64;

const char* short_codec_name(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264: return "h264";
    case AV_CODEC_ID_HEVC: return "hevc";
    case AV_CODEC_ID_VP9: return "vp9";
    case AV_CODEC_ID_AV1: return "av1";
    case AV_CODEC_ID_MPEG4: return "mpeg4";
    case AV_CODEC_ID_PRORES: return "prores";
    default: return "other";
  }
}

AVPixelFormat pick_vaapi(AVCodecContext*, const AVPixelFormat* fmts) {
  for (const AVPixelFormat* p = fmts; *p != AV_PIX_FMT_NONE; ++p) {
    if (*p == AV_PIX_FMT_VAAPI) return *p;
  }
  return fmts[0];
}

// The hardware device for H.264 and HEVC, or the reason there is none.
base::Result<AVBufferRef*> open_hw_device(const AVCodecParameters& par) {
  if (par.codec_id != AV_CODEC_ID_H264 && par.codec_id != AV_CODEC_ID_HEVC) {
    return base::make_error("codec {} not supported by direct-VT path", short_codec_name(par.codec_id));
  }
  if (par.extradata_size <= 0) return base::make_error("{}: NO extradata", short_codec_name(par.codec_id));
  AVBufferRef* dev = nullptr;
  const int rc = av_hwdevice_ctx_create(&dev, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
  if (rc < 0) return base::make_error("{} open FAILED: {}", short_codec_name(par.codec_id), av_error_text(rc));
  return dev;
}

}  // namespace

bool skips_deblocking(int src_w, int src_h, int out_w, int out_h) {
  return out_w > 0 && out_h > 0 && out_w * 2 <= src_w && out_h * 2 <= src_h;
}

int decode_threads(double fps, int cores, int width, int height) {
  constexpr double kOneThreadPixelsPerSecond = 1920.0 * 1080.0 * 30.0;
  if (static_cast<double>(width) * height * fps <= kOneThreadPixelsPerSecond * 1.001) return 1;
  return std::clamp(std::min(static_cast<int>(fps / 4), std::max(cores, 1) + 1), 1, 16);
}

base::Result<std::unique_ptr<VideoDecoder>> VideoDecoder::open(const AVStream& stream, bool warm_up,
                                                               std::int64_t t0_ms) {
  const AVCodecParameters& par = *stream.codecpar;
  std::unique_ptr<VideoDecoder> d(new VideoDecoder);
  d->tb_num_ = stream.time_base.num;
  d->tb_den_ = stream.time_base.den;
  base::diag("decode/vt-probe", "codec={} ({}) extradata_size={} dims={}x{}", short_codec_name(par.codec_id),
             static_cast<int>(par.codec_id), par.extradata_size > 0 ? par.extradata_size : -1, par.width,
             par.height);

  const AVCodec* codec = nullptr;
  if (par.codec_id == AV_CODEC_ID_AV1) {
    codec = avcodec_find_decoder_by_name("libdav1d");
    if (codec) base::diag("video_decode", "AV1 → libdav1d");
    else base::diag("video_decode", "AV1 → ffmpeg default (libdav1d not available)");
  }
  if (!codec) codec = avcodec_find_decoder(par.codec_id);
  if (!codec) return base::make_error("no decoder for {}", avcodec_get_name(par.codec_id));
  d->ctx_ = avcodec_alloc_context3(codec);
  if (!d->ctx_) return base::Error("out of memory");
  int rc = avcodec_parameters_to_context(d->ctx_, &par);
  if (rc < 0) return base::Error(av_error_text(rc));
  d->ctx_->pkt_timebase = stream.time_base;

  auto hw = open_hw_device(par);
  if (hw) {
    d->hw_device_ = *hw;
    d->ctx_->hw_device_ctx = av_buffer_ref(d->hw_device_);
    d->ctx_->get_format = pick_vaapi;
  } else {
    base::diag("decode/vt-probe", "{} → SW fallback", hw.error().message());
    // Each frame thread holds one picture back. The demuxer runs only about
    // half a second (the ring) ahead of the sound, so more held pictures than
    // a quarter second's worth would make every frame arrive late. Threads
    // beyond the cores this process may run on (one more keeps them busy)
    // decode nothing sooner, yet each holds a picture and its own copy of the
    // decoder's tables: on two cores that was a third of the player's memory.
    const AVRational fr = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    const double fps = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0.0;
    d->ctx_->thread_count = fps > 0 ? decode_threads(fps, av_cpu_count(), par.width, par.height) : 0;
    d->ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (par.codec_id != AV_CODEC_ID_AV1) base::diag("video_decode", "SW codec_id={}", avcodec_get_name(par.codec_id));
  }
  rc = avcodec_open2(d->ctx_, codec, nullptr);
  if (rc < 0) return base::Error(av_error_text(rc));
  if (d->ctx_->codec_type != AVMEDIA_TYPE_VIDEO) return base::Error("not a video decoder");
  const std::int64_t since = base::clock().mono_ms() - t0_ms;
  if (d->hw_device_) base::diag("decode/timing", "VT HW decoder open at: {}ms", since);
  else base::diag("decode/timing", "SW video decoder open at: {}ms", since);
  if (warm_up) d->ctx_->skip_frame = AVDISCARD_NONREF;
  d->width_ = d->ctx_->width > 0 ? d->ctx_->width : par.width;
  d->height_ = d->ctx_->height > 0 ? d->ctx_->height : par.height;
  if (d->width_ <= 0 || d->height_ <= 0 || d->width_ > 16384 || d->height_ > 16384) {
    return base::make_error("unusable video size {}x{}", d->width_, d->height_);
  }
  d->frame_ = av_frame_alloc();
  d->sw_frame_ = av_frame_alloc();
  d->shown_ = av_frame_alloc();
  if (!d->frame_ || !d->sw_frame_ || !d->shown_) return base::Error("out of memory");
  return d;
}

VideoDecoder::~VideoDecoder() {
  sws_freeContext(sws_);
  av_frame_free(&frame_);
  av_frame_free(&sw_frame_);
  av_frame_free(&shown_);
  avcodec_free_context(&ctx_);
  av_buffer_unref(&hw_device_);
}

bool VideoDecoder::send(const AVPacket* packet) {
  const int rc = avcodec_send_packet(ctx_, packet);
  if (rc < 0 && rc != AVERROR_EOF) {
    base::diag("decode", "video send_packet skip: {}", av_error_text(rc));
    return false;
  }
  return true;
}

VideoDecoder::Receive VideoDecoder::receive(std::int64_t& ms) {
  av_frame_unref(frame_);
  const int rc = avcodec_receive_frame(ctx_, frame_);
  if (rc == AVERROR(EAGAIN)) return Receive::again;
  if (rc == AVERROR_EOF) return Receive::end;
  if (rc < 0) {
    base::diag("decode", "video receive skip: video receive_frame: {}", av_error_text(rc));
    return Receive::error;
  }
  const std::int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : 0;
  ms = ts_to_ms(pts, tb_num_, tb_den_);
  return Receive::frame;
}

std::pair<int, int> VideoDecoder::output_size(std::pair<std::uint32_t, std::uint32_t> wanted) const {
  const auto [w, h] = wanted;
  // Larger than the source gains nothing: the drawing scales up as well.
  if (w == 0 || h == 0) return {width_, height_};
  return {std::min(width_, static_cast<int>(std::min<std::uint32_t>(w, 16384))),
          std::min(height_, static_cast<int>(std::min<std::uint32_t>(h, 16384)))};
}

bool VideoDecoder::convert(VideoFrame& frame, const std::shared_ptr<FrameBufferPool>& pool,
                           std::pair<std::uint32_t, std::uint32_t> wanted) {
  return convert_from(frame_, frame, pool, wanted);
}

void VideoDecoder::hold_shown() {
  av_frame_unref(shown_);
  if (frame_->buf[0]) av_frame_ref(shown_, frame_);
}

bool VideoDecoder::convert_shown(VideoFrame& frame, const std::shared_ptr<FrameBufferPool>& pool,
                                 std::pair<std::uint32_t, std::uint32_t> wanted) {
  return shown_->buf[0] && convert_from(shown_, frame, pool, wanted);
}

bool VideoDecoder::convert_from(AVFrame* decoded, VideoFrame& frame, const std::shared_ptr<FrameBufferPool>& pool,
                                std::pair<std::uint32_t, std::uint32_t> wanted) {
  const AVFrame* src = decoded;
  if (decoded->format == AV_PIX_FMT_VAAPI) {
    av_frame_unref(sw_frame_);
    const int rc = av_hwframe_transfer_data(sw_frame_, decoded, 0);
    if (rc < 0) {
      base::diag("decode", "video receive skip: hwframe transfer: {}", av_error_text(rc));
      return false;
    }
    src = sw_frame_;
  }
  if (src->width <= 0 || src->height <= 0 || src->format < 0) {
    base::diag("decode", "sws skip ({}x{} none): empty picture", src->width, src->height);
    return false;
  }
  const auto [out_w, out_h] = output_size(wanted);
  // The pictures still to come follow the size this one is drawn at.
  const bool small = skips_deblocking(src->width, src->height, out_w, out_h);
  ctx_->skip_loop_filter = small ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  // The decoder's picture carries the range; one copied back from the GPU does not.
  const bool full_range = decoded->color_range == AVCOL_RANGE_JPEG;
  if (!sws_ || sws_format_ != src->format || sws_w_ != src->width || sws_h_ != src->height || sws_out_w_ != out_w ||
      sws_out_h_ != out_h || sws_full_range_ != full_range) {
    sws_freeContext(sws_);
    // Scaling down, each output pixel averages the source pixels it covers:
    // as cheap as the plain conversion here, and closest to what sampling
    // the full frame on the stage drew.
    const bool scaled = out_w != src->width || out_h != src->height;
    sws_ = sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), out_w, out_h,
                          AV_PIX_FMT_BGRA, scaled ? SWS_AREA : SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    // The scaler takes the plain formats for limited range; VP9 and AV1 give a
    // full-range picture in them with the range beside it (H.264 and HEVC in a
    // format of its own, which the scaler knows). The coefficients stay.
    if (sws_ && full_range) {
      int* inv_table = nullptr;
      int* table = nullptr;
      int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
      if (sws_getColorspaceDetails(sws_, &inv_table, &src_range, &table, &dst_range, &brightness, &contrast,
                                   &saturation) >= 0) {
        sws_setColorspaceDetails(sws_, inv_table, 1, table, dst_range, brightness, contrast, saturation);
      }
    }
    sws_full_range_ = full_range;
    sws_format_ = src->format;
    sws_w_ = src->width;
    sws_h_ = src->height;
    sws_out_w_ = out_w;
    sws_out_h_ = out_h;
    if (!sws_) {
      base::diag("decode", "sws skip ({}x{} {}): scaler cannot be made", src->width, src->height,
                 av_get_pix_fmt_name(static_cast<AVPixelFormat>(src->format)) ?: "?");
      return false;
    }
  }
  const std::size_t row = static_cast<std::size_t>(out_w) * 4;
  const std::size_t picture = row * static_cast<std::size_t>(out_h);
  std::vector<std::uint8_t> bgra = pool->take(picture + kScalerSlack);
  // Some widths make the scaler write a few pixels past each row's end,
  // which the next row then overwrites and the slack after the last one takes.
  std::uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
  int dst_stride[4] = {static_cast<int>(row), 0, 0, 0};
  const int rc = sws_scale(sws_, src->data, src->linesize, 0, src->height, dst, dst_stride);
  bgra.resize(picture);  // the slack stays in the capacity for the next picture
  frame.bgra = FrameBytes(std::move(bgra), pool);
  if (rc < 0) {
    base::diag("decode", "sws skip ({}x{} {}): {}", src->width, src->height,
               av_get_pix_fmt_name(static_cast<AVPixelFormat>(src->format)) ?: "?", av_error_text(rc));
    sws_freeContext(sws_);
    sws_ = nullptr;
    return false;
  }
  frame.width = static_cast<std::uint32_t>(out_w);
  frame.height = static_cast<std::uint32_t>(out_h);
  return true;
}

void VideoDecoder::restore_skipping() { ctx_->skip_frame = AVDISCARD_DEFAULT; }

void VideoDecoder::skip_unreferenced(bool on) { ctx_->skip_frame = on ? AVDISCARD_NONREF : AVDISCARD_DEFAULT; }

void VideoDecoder::flush() {
  avcodec_flush_buffers(ctx_);
  av_frame_unref(shown_);
}

}  // namespace tv::player

/*
 * Encodes a single frame as a WebP file with the FFmpeg libraries, without a child process.
 * webp_still_chain extends a filter chain so that its frames come out in a pixel format the
 * encoder takes, and write_webp_still expects such a frame. It opens the encoder first, since the
 * muxer's stream copies its parameters, then writes header, packets and trailer in that order.
 */
#include "media/analysis/webp_still.h"

#include <memory>

#include "media/ffmpeg/av_ptrs.h"
#include "media/ffmpeg/demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace tv {

namespace {

constexpr const char* kEncoder = "libwebp";
constexpr const char* kQuality = "70";

struct OutputFree {
  void operator()(AVFormatContext* ctx) const {
    if (!ctx) return;
    // The file is closed first, because the context holds the only pointer to it. The pointer is
    // still null when a step before avio_open failed.
    if (ctx->pb) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};

base::Error webp_error(const char* what, int code) {
  return base::Error(av_error_text(code)).wrap(what).wrap("webp");
}

}  // namespace

std::string webp_still_chain(const std::string& chain) {
  const AVCodec* codec = avcodec_find_encoder_by_name(kEncoder);
  // Without an encoder or a format list there is nothing to restrict, so the chain goes back
  // unchanged.
  if (!codec || !codec->pix_fmts) return chain;
  std::string formats;
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
    if (!formats.empty()) formats += '|';
    formats += av_get_pix_fmt_name(*p);
  }
  // Two formats a and b give "<chain>,format=pix_fmts=a|b", and the filter settles on one of them.
  return chain + ",format=pix_fmts=" + formats;
}

base::Status write_webp_still(const AVFrame& frame, AVRational frame_rate,
                              const std::filesystem::path& out) {
  const AVCodec* codec = avcodec_find_encoder_by_name(kEncoder);
  if (!codec) return webp_error("encoder", AVERROR_ENCODER_NOT_FOUND);
  CodecContextPtr enc(avcodec_alloc_context3(codec));
  PacketPtr packet(av_packet_alloc());
  if (!enc || !packet) return webp_error("encoder", AVERROR(ENOMEM));
  enc->width = frame.width;
  enc->height = frame.height;
  enc->pix_fmt = static_cast<AVPixelFormat>(frame.format);
  enc->sample_aspect_ratio = frame.sample_aspect_ratio;
  enc->framerate = frame_rate;
  // The time base is the inverse of the rate: 25/1 gives 1/25, so one tick is one frame.
  enc->time_base = av_inv_q(frame_rate);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "quality", kQuality, 0);
  int rc = avcodec_open2(enc.get(), codec, &options);
  // Opening the encoder leaves the options it didn't use in the dictionary, so it is freed before
  // the result is checked, on success and failure alike.
  av_dict_free(&options);
  if (rc < 0) return webp_error("encoder", rc);

  AVFormatContext* raw = nullptr;
  rc = avformat_alloc_output_context2(&raw, nullptr, "webp", out.c_str());
  std::unique_ptr<AVFormatContext, OutputFree> mux(raw);
  if (rc < 0) return webp_error("muxer", rc);
  AVStream* stream = avformat_new_stream(mux.get(), nullptr);
  if (!stream) return webp_error("muxer", AVERROR(ENOMEM));
  stream->time_base = enc->time_base;
  if ((rc = avcodec_parameters_from_context(stream->codecpar, enc.get())) < 0)
    return webp_error("muxer", rc);
  if ((rc = avio_open(&mux->pb, out.c_str(), AVIO_FLAG_WRITE)) < 0)
    return webp_error("open", rc);
  if ((rc = avformat_write_header(mux.get(), nullptr)) < 0) return webp_error("header", rc);

  // The clone shares the pixel data but has its own fields, so the timestamp and type can change
  // without touching the caller's const frame.
  AVFrame* picture = av_frame_clone(&frame);
  if (!picture) return webp_error("encoder", AVERROR(ENOMEM));
  picture->pts = 0;
  // A type left from decoding would be read by an encoder as a request for that kind of picture.
  picture->pict_type = AV_PICTURE_TYPE_NONE;
  rc = avcodec_send_frame(enc.get(), picture);
  av_frame_free(&picture);
  if (rc < 0) return webp_error("encode", rc);
  // A null frame tells the encoder that no more will come. Without it the loop would end in "try
  // again", which counts as an error here, instead of end of stream.
  avcodec_send_frame(enc.get(), nullptr);
  for (;;) {
    rc = avcodec_receive_packet(enc.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return webp_error("encode", rc);
    // Writing the header may have changed the stream's time base, so the encoder's ticks are
    // converted.
    av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves it blank, ready for the next round.
    if ((rc = av_interleaved_write_frame(mux.get(), packet.get())) < 0)
      return webp_error("write", rc);
  }
  if ((rc = av_write_trailer(mux.get())) < 0) return webp_error("trailer", rc);
  return base::ok_status();
}

}  // namespace tv

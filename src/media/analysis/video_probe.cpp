/*
 * Opens the video with the FFmpeg libraries and returns its time base, frame size and duration,
 * opening a decoder but feeding it no packets. Each check returns its own error, so a VideoProbe
 * that comes back has a usable size and a nonzero time base denominator.
 */
#include "media/analysis/video_probe.h"

#include <memory>

#include "media/ffmpeg/av_ptrs.h"
#include "media/ffmpeg/demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tv {
namespace {

base::Error ffmpeg_error(const char* context, int code) {
  return base::Error(av_error_text(code)).wrap(context);
}

}  // namespace

base::Result<VideoProbe> probe_video_stream(const std::filesystem::path& video) {
  TV_TRY(init_ffmpeg_once());
  auto demuxer = open_demuxer(video.string());
  if (!demuxer.ok()) return demuxer.error();
  // This pointer and the stream below are borrowed from the demuxer, which must stay alive while
  // they are used.
  const AVFormatContext* input = demuxer->input.get();
  const AVStream* stream = input->streams[demuxer->video_stream];

  // The decoder's own view of the size: the container's header may be silent
  // (raw streams) or disagree with what frames will really be.
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  // The codec may still be null here, which the allocation allows. The missing decoder is reported
  // only after the parameters have been copied, so bad parameters are named first.
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) return base::Error("out of memory").wrap("read codec parameters");
  if (int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar); rc < 0)
    return ffmpeg_error("read codec parameters", rc);
  if (!codec) return base::Error("no decoder for the stream's codec").wrap("decode video parameters");
  if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0)
    return ffmpeg_error("decode video parameters", rc);

  if (ctx->width <= 0 || ctx->height <= 0) return base::Error("probe: width/height are zero");
  // run_scene_detection divides by this value.
  if (stream->time_base.den == 0) return base::Error("time_base denominator is 0");

  VideoProbe probe;
  probe.time_base_num = stream->time_base.num;
  probe.time_base_den = stream->time_base.den;
  probe.width = static_cast<std::uint32_t>(ctx->width);
  probe.height = static_cast<std::uint32_t>(ctx->height);
  // An unknown duration stays 0, which parse_progress_fraction takes as a reason to report
  // nothing. The container counts in microseconds, so 12500000 becomes 12.5.
  if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
    probe.duration_secs = static_cast<double>(input->duration) / 1'000'000.0;
  return probe;
}

}  // namespace tv

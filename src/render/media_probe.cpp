/*
 * Reads a media file's frame size, length and audio presence through libavformat. The libraries
 * are loaded first, then the file is opened and its streams are examined; a failure at one of
 * these steps, or a video stream without a positive size, yields nothing.
 */
#include "render/media_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "base/log.h"
#include "base/unicode.h"
#include "media/ffmpeg/lazy_av.h"

namespace tv::render {

std::optional<MediaFacts> probe_media(const std::filesystem::path& path) {
  if (auto loaded = load_ffmpeg(); !loaded.ok()) {
    base::diag("render", "cannot probe {}: {}", base::text::lossy_utf8(path.string()),
               loaded.error().chain());
    return std::nullopt;
  }
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return std::nullopt;
  // Closes the input on every return below. A failed open needs no closing, as libavformat leaves
  // no context behind.
  struct Closer {
    AVFormatContext** ctx;
    ~Closer() { avformat_close_input(ctx); }
  } closer{&ctx};
  if (avformat_find_stream_info(ctx, nullptr) < 0) return std::nullopt;

  MediaFacts facts;
  int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return std::nullopt;
  const AVCodecParameters* par = ctx->streams[video]->codecpar;
  if (par->width <= 0 || par->height <= 0) return std::nullopt;
  facts.width = static_cast<std::uint32_t>(par->width);
  facts.height = static_cast<std::uint32_t>(par->height);
  facts.has_audio = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  // The container's duration counts in units of 1 / AV_TIME_BASE second, which is microseconds:
  // 2500000 gives 2.5.
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
    facts.duration_secs = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  return facts;
}

}  // namespace tv::render

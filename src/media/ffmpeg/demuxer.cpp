/*
 * Opens media files through the FFmpeg libraries and reports failures with FFmpeg's own text.
 * open_demuxer does not load the libraries itself, so init_ffmpeg_once must have succeeded before
 * it, as has_sound_stream shows.
 */
#include "media/ffmpeg/demuxer.h"

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "media/ffmpeg/lazy_av.h"

namespace tv {

base::Status init_ffmpeg_once() {
  // Loading comes first because av_log_set_level is itself an FFmpeg function; after a failed load
  // the once flag stays unused.
  TV_TRY(load_ffmpeg());
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_WARNING); });
  return {};
}

void FormatContextCloser::operator()(AVFormatContext* ctx) const {
  if (ctx) avformat_close_input(&ctx);
}

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

base::Result<Demuxer> open_demuxer(const std::string& path) {
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (rc < 0) return base::make_error("open {}: {}", path, av_error_text(rc));
  Demuxer d;
  // From here `d` owns the context, so the error returns below close it. A failed
  // avformat_open_input leaves nothing to free.
  d.input.reset(raw);
  rc = avformat_find_stream_info(raw, nullptr);
  if (rc < 0) return base::make_error("open {}: {}", path, av_error_text(rc));
  rc = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (rc < 0) return base::make_error("no video stream in {}", path);
  d.video_stream = rc;
  return d;
}

base::Result<bool> has_sound_stream(const std::string& path) {
  TV_TRY(init_ffmpeg_once());
  auto opened = open_demuxer(path);
  if (!opened) return opened.error();
  return av_find_best_stream(opened->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
}

}  // namespace tv

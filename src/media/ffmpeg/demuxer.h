#pragma once
// Opening media files with the FFmpeg libraries, shared by the probe, the link
// import and the player's decode thread.

#include <memory>
#include <string>

#include "base/error.h"

struct AVFormatContext;

namespace tv {

// Opens the FFmpeg libraries (load_ffmpeg) and lowers FFmpeg's log level to
// warnings, once per process. Callers on other threads wait for the first
// call to finish. Errors: those of load_ffmpeg.
base::Status init_ffmpeg_once();

struct FormatContextCloser {
  void operator()(AVFormatContext* ctx) const;
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// An opened input with its best video stream chosen.
struct Demuxer {
  FormatContextPtr input;
  int video_stream = -1;
};

// Opens `path` (open and stream-info probe) and picks its best video stream.
// Errors: "open {path}: {ffmpeg's text}" when the file cannot be opened or its
// streams cannot be read, or "no video stream in {path}".
base::Result<Demuxer> open_demuxer(const std::string& path);

// Whether the file holds a sound stream. Errors: those of opening it as
// open_demuxer does.
base::Result<bool> has_sound_stream(const std::string& path);

// FFmpeg's text for one of its error codes.
std::string av_error_text(int code);

}  // namespace tv

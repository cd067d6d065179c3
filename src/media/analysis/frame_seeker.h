#pragma once
// Frames of one video at chosen times, decoded in this process from a single
// open of the file: the frame at a time is the one a run of the ffmpeg tool
// with "-ss {time} -i {video} -frames:v 1" gives (the same seek, the same
// timestamps, the same first frame at or after the time), and its pictures
// are made by the same filters the tool would run. A face phase seeks once
// per scene here instead of starting, probing and seeking a child per scene.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace tv {

class FrameSeeker {
 public:
  // Nothing when the file is one the tool treats in ways this reader does
  // not repeat: a picture the tool turns upright (a display matrix), or
  // timestamps that may jump (MPEG-TS and other such formats); those go to
  // the tool itself. Errors: the demuxer's, "decoder: {ffmpeg's text}".
  static base::Result<std::optional<FrameSeeker>> open(const std::filesystem::path& video);

  FrameSeeker(FrameSeeker&&) noexcept;
  FrameSeeker& operator=(FrameSeeker&&) noexcept;
  ~FrameSeeker();

  // The frame at `secs` (written with six decimals, as the tool is given
  // it), gray, `width` x `height` bytes; with `thumb`, the scene thumbnail
  // (360 px high, WebP) from the same frame put in place, which
  // `thumb_made` tells. Errors: "seek to {secs}: ...", "no frame at or after
  // {secs}", "frame stamps out of order" (where the tool's timestamps could
  // differ), "damaged stream: decoder: ..." (any decoding error: whether
  // the tool still gives a frame is its own count of errors), "frame extract
  // returned {n} bytes, expected {m}", the filters' and the decoder's.
  base::Result<std::string> gray_at(double secs, std::uint32_t width, std::uint32_t height,
                                    const std::filesystem::path* thumb = nullptr,
                                    bool* thumb_made = nullptr);

 private:
  struct Impl;
  explicit FrameSeeker(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tv

#pragma once
// One FFmpeg filter chain run in this process on frames the program decoded
// itself, set up as the ffmpeg tool sets up its own (the stream's time base,
// bicubic scaling), so a chain gives here what it gives in an ffmpeg run.

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"

struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;

namespace tv {

class FrameFilter {
 public:
  // `chain` in FFmpeg's filter syntax, taking frames shaped like `like`
  // (size, pixel format, aspect) stamped in time_base_num/time_base_den.
  // Errors: "filter {chain}: {FFmpeg's text}".
  static base::Result<FrameFilter> create(const AVFrame& like, int time_base_num,
                                          int time_base_den, const std::string& chain);

  FrameFilter(FrameFilter&&) noexcept;
  FrameFilter& operator=(FrameFilter&&) noexcept;
  ~FrameFilter();

  // False when `frame` has another size or pixel format than the chain was
  // made for (the ffmpeg tool makes its chain anew then).
  bool fits(const AVFrame& frame) const;

  // Feeds `frame` (nullptr: the end) and hands every frame the chain lets out
  // to `out`, lent for the call.
  base::Status push(const AVFrame* frame, const std::function<void(const AVFrame&)>& out);

 private:
  struct GraphFree {
    void operator()(AVFilterGraph* graph) const;
  };
  FrameFilter() = default;
  std::unique_ptr<AVFilterGraph, GraphFree> graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  std::string chain_;
  int width_ = 0, height_ = 0, format_ = -1;
};

}  // namespace tv

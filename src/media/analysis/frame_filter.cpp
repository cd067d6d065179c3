/*
 * Builds a small FFmpeg graph, source to chain to sink, and runs decoded frames through it. The
 * graph owns its filters, while the object keeps plain pointers to the two ends and the frame
 * shape the graph was made for. Callers check a frame with fits before push, and make a new filter
 * when the shape differs. One push may yield no frame, one or several.
 */
#include "media/analysis/frame_filter.h"

#include <fmt/format.h>

#include "media/ffmpeg/av_ptrs.h"
#include "media/ffmpeg/demuxer.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace tv {

namespace {

struct InOutFree {
  void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFree>;


}  // namespace

void FrameFilter::GraphFree::operator()(AVFilterGraph* graph) const {
  avfilter_graph_free(&graph);
}

// A move hands over the graph without relocating it, so source_ and sink_, which point into it,
// stay valid in the new object.
FrameFilter::FrameFilter(FrameFilter&&) noexcept = default;
FrameFilter& FrameFilter::operator=(FrameFilter&&) noexcept = default;
FrameFilter::~FrameFilter() = default;

base::Result<FrameFilter> FrameFilter::create(const AVFrame& like, int time_base_num,
                                              int time_base_den, const std::string& chain) {
  auto fail = [&](int code) { return base::make_error("filter {}: {}", chain, av_error_text(code)); };
  FrameFilter f;
  f.chain_ = chain;
  f.width_ = like.width;
  f.height_ = like.height;
  f.format_ = like.format;
  f.graph_.reset(avfilter_graph_alloc());
  if (!f.graph_) return fail(AVERROR(ENOMEM));
  // The ffmpeg tool's scaling flags for the filters it runs.
  f.graph_->scale_sws_opts = av_strdup("flags=bicubic");
  // One picture at a time on a caller's own thread: slice threads would only
  // be started and stopped. They do not change a pixel.
  f.graph_->nb_threads = 1;

  // An aspect of 0/0 is passed as 0/1, FFmpeg's form for unknown, since a zero denominator is no
  // ratio.
  const int sar_den = like.sample_aspect_ratio.den > 0 ? like.sample_aspect_ratio.den : 1;
  const std::string source_args =
      fmt::format("video_size={}x{}:pix_fmt={}:time_base={}/{}:pixel_aspect={}/{}", like.width,
                  like.height, like.format, time_base_num, time_base_den,
                  like.sample_aspect_ratio.num, sar_den);
  int rc = avfilter_graph_create_filter(&f.source_, avfilter_get_by_name("buffer"), "in",
                                        source_args.c_str(), nullptr, f.graph_.get());
  if (rc < 0) return fail(rc);
  rc = avfilter_graph_create_filter(&f.sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                    nullptr, f.graph_.get());
  if (rc < 0) return fail(rc);

  InOutPtr outputs(avfilter_inout_alloc()), inputs(avfilter_inout_alloc());
  if (!outputs || !inputs) return fail(AVERROR(ENOMEM));
  // The names are seen from outside the chain: the source's output feeds the chain's "in", and the
  // chain's "out" feeds the sink.
  outputs->name = av_strdup("in");
  outputs->filter_ctx = f.source_;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = f.sink_;
  // The parser takes over both lists and leaves in the pointers whatever it did not link. They are
  // owned again before rc is checked, so a failed parse frees them too.
  AVFilterInOut* in_raw = inputs.release();
  AVFilterInOut* out_raw = outputs.release();
  rc = avfilter_graph_parse_ptr(f.graph_.get(), chain.c_str(), &in_raw, &out_raw, nullptr);
  InOutPtr in_left(in_raw), out_left(out_raw);
  if (rc < 0) return fail(rc);
  rc = avfilter_graph_config(f.graph_.get(), nullptr);
  if (rc < 0) return fail(rc);
  return f;
}

bool FrameFilter::fits(const AVFrame& frame) const {
  return frame.width == width_ && frame.height == height_ && frame.format == format_;
}

base::Status FrameFilter::push(const AVFrame* frame,
                               const std::function<void(const AVFrame&)>& out) {
  // Keeping the reference leaves the caller's frame intact, which the const_cast relies on:
  // FrameSeeker filters one frame for the thumbnail and then for gray.
  int rc = av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(frame),
                                        AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc < 0) return base::make_error("filter {}: {}", chain_, av_error_text(rc));
  FramePtr got(av_frame_alloc());
  if (!got) return base::Error("out of memory");
  for (;;) {
    rc = av_buffersink_get_frame(sink_, got.get());
    // EAGAIN means the chain wants more input, EOF that it has ended; neither is a failure.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return base::ok_status();
    if (rc < 0) return base::make_error("filter {}: {}", chain_, av_error_text(rc));
    out(*got);
    // The same frame is refilled each round, so a receiver that wants to keep a picture must clone
    // it during the call.
    av_frame_unref(got.get());
  }
}

}  // namespace tv

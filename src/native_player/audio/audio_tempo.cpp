/*
 * Changes the speed of interleaved float samples by running them through a small filter graph, or
 * copies them unchanged while no graph exists. Building replaces the graph and settles the tempo
 * in effect; feeding wraps a block in a frame with a running timestamp, hands it to the source and
 * then collects whatever the sink has ready. The filter holds samples back, so output need not
 * match input block by block, and finishing is what releases the remainder.
 */
#include "native_player/audio/audio_tempo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <fmt/format.h>

#include "base/error.h"
#include "base/log.h"
#include "media/ffmpeg/demuxer.h"

namespace tv::player {

// The result may point into the caller's buffer, so that buffer must outlive its use. The largest
// count gives "65535c", which fits.
const char* tempo_layout_name(std::uint16_t channels, char (&buf)[16]) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  std::snprintf(buf, sizeof buf, "%uc", static_cast<unsigned>(channels));
  return buf;
}

AudioTempo::AudioTempo(std::uint32_t sample_rate, std::uint16_t channels)
    : rate_(sample_rate), channels_(channels), out_frame_(av_frame_alloc()) {}

AudioTempo::~AudioTempo() {
  free_graph();
  av_frame_free(&out_frame_);
}

void AudioTempo::free_graph() {
  // Freeing the graph frees its filters too, so the source and sink pointers are only cleared.
  if (graph_) avfilter_graph_free(&graph_);
  graph_ = nullptr;
  src_ = sink_ = nullptr;
}

float AudioTempo::build(float x) {
  // The old graph goes first, with the samples still inside it; call finish() beforehand if they
  // are to be heard.
  free_graph();
  // A tempo of 1.0005 counts as normal speed and leaves no graph, while 1.01 builds one.
  if (std::fabs(x - 1.0f) < 0.001f) {
    tempo_ = 1.0f;
    return tempo_;
  }
  auto fail = [&](const std::string& why) {
    // A half-linked graph must not survive, because its mere presence makes feed() use it.
    free_graph();
    base::diag("audio_tempo", "build_graph failed: {}; falling back to passthrough", why);
    tempo_ = 1.0f;
    return tempo_;
  };
  graph_ = avfilter_graph_alloc();
  if (!graph_) return fail("out of memory");
  const AVFilter* abuffer = avfilter_get_by_name("abuffer");
  const AVFilter* atempo = avfilter_get_by_name("atempo");
  const AVFilter* sink = avfilter_get_by_name("abuffersink");
  if (!abuffer) return fail("abuffer filter missing");
  if (!atempo) return fail("atempo filter missing");
  if (!sink) return fail("abuffersink filter missing");
  char lbuf[16];
  const std::string src_args = fmt::format("time_base=1/{}:sample_rate={}:sample_fmt=flt:channel_layout={}", rate_,
                                           rate_, tempo_layout_name(channels_, lbuf));
  const std::string tempo_args = fmt::format("tempo={}", x);
  AVFilterContext* tempo_ctx = nullptr;
  int rc = avfilter_graph_create_filter(&src_, abuffer, "in", src_args.c_str(), nullptr, graph_);
  if (rc >= 0) rc = avfilter_graph_create_filter(&tempo_ctx, atempo, "tempo", tempo_args.c_str(), nullptr, graph_);
  if (rc >= 0) rc = avfilter_graph_create_filter(&sink_, sink, "out", nullptr, nullptr, graph_);
  if (rc >= 0) rc = avfilter_link(src_, 0, tempo_ctx, 0);
  if (rc >= 0) rc = avfilter_link(tempo_ctx, 0, sink_, 0);
  if (rc >= 0) rc = avfilter_graph_config(graph_, nullptr);
  if (rc < 0) return fail(av_error_text(rc));
  // Timestamps count frames in the source's time base of 1/rate, and a new graph starts again from
  // zero.
  next_pts_ = 0;
  tempo_ = x;
  base::diag("audio_tempo", "atempo graph built tempo={}", x);
  return tempo_;
}

void AudioTempo::drain(std::vector<float>& out) {
  if (!graph_) return;
  for (;;) {
    // A negative result means that the sink needs more input or has reached the end, so it ends
    // the loop without being reported.
    if (av_buffersink_get_frame(sink_, out_frame_) < 0) return;
    const std::size_t n = static_cast<std::size_t>(out_frame_->nb_samples) * channels_;
    if (out_frame_->linesize[0] >= 0 && static_cast<std::size_t>(out_frame_->linesize[0]) >= n * sizeof(float)) {
      const float* p = reinterpret_cast<const float*>(out_frame_->data[0]);
      out.insert(out.end(), p, p + n);
    }
    av_frame_unref(out_frame_);
  }
}

void AudioTempo::feed(const std::vector<float>& in, std::vector<float>& out) {
  if (!graph_ || channels_ == 0) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  if (in.empty()) return;
  // Less than one whole frame cannot be sent, but output that is already waiting is still
  // collected.
  if (in.size() < channels_) {
    drain(out);
    return;
  }
  // The size counts floats, not frames: 2048 floats of stereo are 1024 frames, and the next
  // timestamp moves on by 1024.
  const int frames = static_cast<int>(in.size() / channels_);
  AVFrame* f = av_frame_alloc();
  f->format = AV_SAMPLE_FMT_FLT;
  av_channel_layout_default(&f->ch_layout, channels_);
  f->sample_rate = static_cast<int>(rate_);
  f->nb_samples = frames;
  f->pts = next_pts_;
  next_pts_ += frames;
  int rc = av_frame_get_buffer(f, 0);
  if (rc >= 0) {
    std::memcpy(f->data[0], in.data(), static_cast<std::size_t>(frames) * channels_ * sizeof(float));
    rc = av_buffersrc_add_frame(src_, f);
  }
  // On success the source has taken over the frame's buffer and this frees an empty frame; on
  // failure it frees the buffer as well.
  av_frame_free(&f);
  if (rc < 0) {
    base::diag("audio_tempo", "feed failed: buffersrc add: {}; passthrough this block", av_error_text(rc));
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  drain(out);
}

void AudioTempo::finish(std::vector<float>& out) {
  if (!graph_) return;
  // End of stream makes the filter release the samples it holds back; when
  // the source refuses it, the drain below still takes what is ready.
  const int rc = av_buffersrc_add_frame(src_, nullptr);
  if (rc < 0) base::diag("audio_tempo", "feed failed: buffersrc eof: {}; passthrough this block", av_error_text(rc));
  drain(out);
  // A source that has seen the end of stream takes no more input, so a fresh graph is needed. If
  // this build fails, tempo() reads 1.0 afterwards.
  build(tempo_);
}

}  // namespace tv::player

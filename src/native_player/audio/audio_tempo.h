#pragma once
// Playback speed without a change of pitch: an abuffer → atempo →
// abuffersink graph over interleaved float samples, present only while the
// tempo differs from 1.0.

#include <cstdint>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace tv::player {

// "mono", "stereo", otherwise the channel count followed by c ("6c").
const char* tempo_layout_name(std::uint16_t channels, char (&buf)[16]);

class AudioTempo {
 public:
  AudioTempo(std::uint32_t sample_rate, std::uint16_t channels);
  ~AudioTempo();
  AudioTempo(const AudioTempo&) = delete;
  AudioTempo& operator=(const AudioTempo&) = delete;

  // Builds the graph for tempo x (already clamped by the caller). Returns
  // the tempo now in effect: x, or 1.0 when x is 1 within 0.001 or the build
  // failed (then the samples pass unchanged and the clock must run at 1.0).
  float build(float x);
  // Feeds samples and appends what comes out.
  void feed(const std::vector<float>& in, std::vector<float>& out);
  // Ends the stream, drains the rest and rebuilds with the same tempo.
  void finish(std::vector<float>& out);

  float tempo() const { return tempo_; }
  bool has_graph() const { return graph_ != nullptr; }

 private:
  void drain(std::vector<float>& out);
  void free_graph();

  std::uint32_t rate_;
  std::uint16_t channels_;
  float tempo_ = 1.0f;
  std::int64_t next_pts_ = 0;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* out_frame_ = nullptr;
};

}  // namespace tv::player

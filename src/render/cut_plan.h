#pragma once
// The ffmpeg command of the cut phase, built without running anything: the
// crop window that follows faces from scene to scene, the filter chains and
// the argument list. Kept apart from the runner so each rule can be checked.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "render/formats.h"
#include "render/segments.h"

namespace tv::render {

// Where the crop window is centred from time `t_secs` of the cut's output on.
struct CentrePoint {
  double t_secs = 0.0;
  float cx = 0.5f;  // fraction of the source width
};

// Centring overrides by scene index: (x, y) fractions of the frame.
using SceneCentres = std::map<std::uint64_t, std::pair<float, float>>;

// Everything the command depends on.
struct CutInputs {
  std::string source;             // the source path as text
  std::string base_path;          // where base.mp4 goes
  std::vector<KeptSegment> kept;  // never empty
  std::vector<SceneSegment> scenes;
  SceneCentres centres;
  std::uint32_t source_width = 1920;
  std::uint32_t source_height = 1080;
  FrameSize out;
  std::int64_t outro_ms = 0;
  double volume = 1.0;
  // A source without sound gets a picture-only command: the multi-span graph
  // cannot name an audio stream that is not there.
  bool has_audio = true;
};

// Output time of a source time: the kept footage before it, in ms.
std::int64_t output_time_ms(const std::vector<KeptSegment>& kept, std::int64_t source_ms);

// One point per scene segment, or the single point (0, 0.5) without scenes.
std::vector<CentrePoint> centre_points(const std::vector<SceneSegment>& scenes,
                                       const std::vector<KeptSegment>& kept,
                                       const SceneCentres& centres);

// "crop=W:H:X:Y" (X may be a time expression), nothing when the aspects match
// within 0.01. Fails when the source is under 2 px in the cropped direction.
base::Result<std::optional<std::string>> crop_filter(std::uint32_t source_width,
                                                     std::uint32_t source_height, FrameSize out,
                                                     const std::vector<CentrePoint>& points);

// The picture chain: optional crop, scale, 30 fps, black tail for the outro.
std::string video_chain(const std::optional<std::string>& crop, FrameSize out,
                        std::int64_t outro_ms);

// Sum of the kept spans in ms, at least 1 (raised when below 2).
std::int64_t kept_length_ms(const std::vector<KeptSegment>& kept);

// Volume, fade-out and silence for the outro, in this order.
std::vector<std::string> audio_filters(double volume, std::int64_t outro_ms,
                                       const std::vector<KeptSegment>& kept);

// The filter graph of the several-span form.
std::string multi_span_graph(const std::vector<KeptSegment>& kept, const std::string& chain,
                             const std::vector<std::string>& audio, bool has_audio);

// The ffmpeg arguments (without the program). Logs the centring lines.
base::Result<std::vector<std::string>> cut_arguments(const CutInputs& in);

// The x264 and AAC settings shared by the cut (and the speed baseline).
const std::vector<std::string>& common_encoding_arguments();

// Milliseconds as seconds with three decimals ("4.000").
std::string ms_to_secs_text(std::int64_t ms);

}  // namespace tv::render

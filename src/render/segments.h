#pragma once
// The spans of a clip window that an export keeps when it skips silences, and
// the scenes of the source that overlap the window. The editor preview and the
// exporter share both, so that what the preview shows is what the export holds.
// All times are milliseconds on the source video.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "clips/subtitles_file.h"
#include "media/scene_report.h"

namespace tv::render {

// One kept span [start_ms, end_ms). The same pair serves for gaps.
struct KeptSegment {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;

  bool operator==(const KeptSegment&) const = default;
};

struct SceneSegment {
  std::size_t scene_idx = 0;  // index in the report's scenes; key of a centring override
  std::int64_t start_ms = 0;  // max(scene start, window start)
  std::int64_t end_ms = 0;    // min(scene end, window end)
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  bool has_face = false;
  float face_cx = 0.0f;  // fraction of the frame width; meaningful only with a face
  float face_cy = 0.0f;  // fraction of the frame height (0 = top)
};

// A pause between shown words shorter than this is kept whole; each kept span
// has this much padding on either side.
inline constexpr std::int64_t kBridgeGapMs = 500;
inline constexpr std::int64_t kPadMs = 100;

// The spans of speech (visible words, clipped to the window, gaps under
// kBridgeGapMs bridged, kPadMs of padding each side). Never empty: without any word inside
// the window it is the window itself, also when that is empty or inverted.
std::vector<KeptSegment> compute_kept_segments(const std::vector<SubtitleLine>& lines,
                                               std::int64_t window_start, std::int64_t window_end);

// One segment per scene of `report` that overlaps the window, in stored order.
// Empty when the report has no frame size.
std::vector<SceneSegment> scene_segments_from_report(const SceneReport& report,
                                                     std::int64_t window_start,
                                                     std::int64_t window_end);

// Reads the source's scene report on every call; empty without a usable one.
std::vector<SceneSegment> compute_scene_segments(const std::filesystem::path& source,
                                                 std::int64_t window_start,
                                                 std::int64_t window_end);

// Seconds to whole milliseconds, truncated toward zero, saturating at the
// int64 limits, NaN as 0.
std::int64_t secs_to_ms(double secs);

}  // namespace tv::render

/*
 * Works out which parts of a clip window an export keeps and which source scenes fall inside it.
 * compute_kept_segments gathers the visible words, sorts them, joins near neighbours and pads
 * last, so the bridge test measures the real pauses and not the padded ones. The scene functions
 * turn a report's seconds into milliseconds and cut its scenes to the window.
 */
#include "render/segments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::render {

namespace {

std::int64_t segment_i64(std::uint64_t v) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(v, kMax));
}

}  // namespace

std::int64_t secs_to_ms(double secs) {
  double ms = secs * 1000.0;
  // Casting NaN or an out-of-range double to an integer is undefined, so these cases are settled
  // before the cast.
  if (std::isnan(ms)) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  if (ms >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);  // truncates toward zero
}

std::vector<KeptSegment> compute_kept_segments(const std::vector<SubtitleLine>& lines,
                                               std::int64_t window_start, std::int64_t window_end) {
  std::vector<KeptSegment> candidates;
  for (const auto& line : lines) {
    for (const auto& word : line.words) {
      if (word.hidden) continue;
      std::int64_t start = std::max(segment_i64(word.start_ms), window_start);
      std::int64_t end = std::min(segment_i64(word.end_ms), window_end);
      // Drops words outside the window, which come out inverted after clipping, and words without
      // length.
      if (end > start) candidates.push_back({start, end});
    }
  }
  if (candidates.empty()) return {{window_start, window_end}};

  // The merge compares a word only with the current span, so starts must be in order even where
  // subtitle lines overlap.
  std::sort(candidates.begin(), candidates.end(),
            [](const KeptSegment& a, const KeptSegment& b) { return a.start_ms < b.start_ms; });

  std::vector<KeptSegment> merged;
  KeptSegment current = candidates.front();
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const auto& next = candidates[i];
    // Words at 1000–1400, 1800–2200 and 3000–3300 have pauses of 400 and 800, so the first two
    // join and the third stands alone. Padding then gives 900–2300 and 2900–3400.
    if (next.start_ms - current.end_ms < kBridgeGapMs) {
      // The maximum matters when a word lies inside a longer one, whose end must not shrink.
      current.end_ms = std::max(current.end_ms, next.end_ms);
    } else {
      merged.push_back(current);
      current = next;
    }
  }
  merged.push_back(current);

  std::vector<KeptSegment> out;
  for (const auto& span : merged) {
    KeptSegment padded{std::max(span.start_ms - kPadMs, window_start),
                       std::min(span.end_ms + kPadMs, window_end)};
    // Joins spans that touch after padding, so the result stays sorted and disjoint, as output
    // positions require.
    if (!out.empty() && padded.start_ms <= out.back().end_ms) {
      out.back().end_ms = std::max(out.back().end_ms, padded.end_ms);
    } else {
      out.push_back(padded);
    }
  }
  return out;
}

std::vector<SceneSegment> scene_segments_from_report(const SceneReport& report,
                                                     std::int64_t window_start,
                                                     std::int64_t window_end) {
  std::vector<SceneSegment> out;
  if (report.source_width == 0 || report.source_height == 0) return out;
  const auto& scenes = report.scenes;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    std::int64_t start = secs_to_ms(scenes[i].start);
    // A scene ends where the next begins, and the last at the report's duration.
    std::int64_t end = secs_to_ms(i + 1 < scenes.size() ? scenes[i + 1].start : report.duration);
    if (!(start < window_end && end > window_start)) continue;
    SceneSegment seg;
    // Stays the index in the full report even when earlier scenes were skipped.
    seg.scene_idx = i;
    seg.start_ms = std::max(start, window_start);
    seg.end_ms = std::min(end, window_end);
    seg.source_width = report.source_width;
    seg.source_height = report.source_height;
    if (const auto& face = scenes[i].face) {
      seg.has_face = true;
      // Face centre as a fraction: x 800 and width 320 in a 1920 frame give 960 / 1920 = 0.5. The
      // size check above rules out division by zero.
      seg.face_cx = (face->x + face->w * 0.5f) / static_cast<float>(report.source_width);
      seg.face_cy = (face->y + face->h * 0.5f) / static_cast<float>(report.source_height);
    }
    out.push_back(seg);
  }
  return out;
}

std::vector<SceneSegment> compute_scene_segments(const std::filesystem::path& source,
                                                 std::int64_t window_start,
                                                 std::int64_t window_end) {
  auto report = read_scene_report(source);
  if (!report) return {};
  return scene_segments_from_report(*report, window_start, window_end);
}

}  // namespace tv::render

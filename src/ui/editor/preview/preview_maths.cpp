/*
 * Works out what the preview shows from the window, the kept segments and the clock, with no state
 * beyond a constant table. Times come in as source milliseconds. scrub_values turns them into
 * playing time, with cuts removed and the outro added, while preview_gaps gives the cuts
 * themselves; both rely on kept segments being in order and not overlapping.
 */
#include "ui/editor/preview/preview_maths.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "render/cut_plan.h"

namespace tv {

const FormatLook& format_look(ExportFormat f) {
  static const FormatLook looks[] = {
      {"editor-stage-wrap", "16 / 9", std::nullopt, "Horizontal 16:9"},
      {"editor-stage-wrap cover", "9 / 16", 0.5625f, "Vertical 9:16"},
      {"editor-stage-wrap cover", "1 / 1", 1.0f, "Square 1:1"},
  };
  // Indexed by the enum's value, so the rows must keep the order of ExportFormat.
  return looks[static_cast<std::size_t>(f)];
}

std::vector<player::CropCenterSegment> preview_crop_centres(ExportFormat f,
                                                            const std::vector<render::SceneSegment>& scenes,
                                                            const ClipParameters& params) {
  std::vector<player::CropCenterSegment> out;
  if (f == ExportFormat::Horizontal || scenes.empty()) return out;
  render::SceneCentres centres(params.scene_centers.begin(), params.scene_centers.end());
  const auto points = render::centre_points(scenes, {}, centres);
  for (std::size_t i = 0; i < scenes.size(); ++i)
    out.push_back({scenes[i].start_ms, scenes[i].end_ms, points[i].cx});
  return out;
}

ScrubValues scrub_values(const std::vector<render::KeptSegment>& kept, std::int64_t start,
                         std::int64_t end, std::int64_t outro_ms, std::int64_t cur) {
  ScrubValues v;
  std::int64_t duration = 0, position = 0;
  if (!kept.empty()) {
    for (const auto& k : kept) duration += k.end_ms - k.start_ms;
    duration += outro_ms;
    std::int64_t before = 0;
    // With 0-1000 and 3000-5000 kept and no outro, 3500 gives 1000 + 500 = 1500 of 3000, or 50%.
    // At 2000, inside the cut, the position stays at 1000.
    for (const auto& k : kept) {
      if (cur >= k.end_ms) {
        before += k.end_ms - k.start_ms;
        continue;
      }
      if (k.start_ms < cur) before += cur - k.start_ms;
      break;
    }
    position = cur > end ? before + (cur - end) : before;
  } else {
    duration = end + outro_ms - start;
    position = cur - start;
  }
  // At least 1, so the percentage never divides by zero.
  v.duration_ms = std::max<std::int64_t>(duration, 1);
  v.position_ms = std::max<std::int64_t>(position, 0);
  v.pct = std::clamp(static_cast<double>(v.position_ms) / static_cast<double>(v.duration_ms) * 100.0, 0.0,
                     100.0);
  return v;
}

ScrubValues scrub_values_while_playing(const ScrubValues& exact) {
  constexpr std::int64_t kStepMs = 250;
  // At the end the exact value stands; rounding down could leave the bar short of full.
  if (exact.position_ms >= exact.duration_ms) return exact;
  ScrubValues v = exact;
  // Integer division rounds down: 1490 becomes 1250.
  v.position_ms = exact.position_ms / kStepMs * kStepMs;
  v.pct = std::clamp(static_cast<double>(v.position_ms) / static_cast<double>(v.duration_ms) * 100.0, 0.0,
                     100.0);
  return v;
}

std::string kept_spans_json(const std::vector<render::KeptSegment>& kept) {
  std::string out = "[";
  for (std::size_t i = 0; i < kept.size(); ++i)
    out += fmt::format("{}[{},{}]", i ? "," : "", kept[i].start_ms, kept[i].end_ms);
  return out + "]";
}

std::string shortest_double(double v) { return fmt::format("{}", v); }

std::vector<player::Gap> preview_gaps(const std::vector<render::KeptSegment>& kept, std::int64_t start,
                                      std::int64_t end) {
  std::vector<player::Gap> gaps;
  std::int64_t cursor = start;
  for (const auto& k : kept) {
    if (k.start_ms > cursor) gaps.push_back({cursor, k.start_ms});
    cursor = k.end_ms;
  }
  if (end > cursor) gaps.push_back({cursor, end});
  return gaps;
}

double next_playback_rate(double r) {
  // The limits lie midway between steps, so a slightly inexact rate still finds its successor;
  // from 1.875 up it returns to 1.0.
  if (r < 1.125) return 1.25;
  if (r < 1.375) return 1.5;
  if (r < 1.625) return 1.75;
  if (r < 1.875) return 2.0;
  return 1.0;
}

float preview_gain(double volume, std::int64_t outro_ms, std::int64_t end, std::int64_t cur) {
  float v = static_cast<float>(std::isfinite(volume) ? std::clamp(volume, -1e6, 1e6) : 1.0);
  // The fade happens only with an outro: with the end at 60000, 59700 leaves 300 of 600 ms, so
  // half the volume.
  if (outro_ms > 0) {
    if (cur >= end)
      v = 0.0f;
    else if (cur >= end - 600)
      v *= std::clamp(static_cast<float>(end - cur) / 600.0f, 0.0f, 1.0f);
  }
  return std::clamp(v, 0.0f, 4.0f);
}

std::int64_t clamp_into_window(std::int64_t ms, std::int64_t start, std::int64_t end) {
  // std::clamp needs its low bound no higher than its high one; a window that ends before it
  // starts shrinks to its start.
  return std::clamp(ms, start, std::max(start, end));
}

}  // namespace tv

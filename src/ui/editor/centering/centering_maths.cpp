/*
 * Computes where a centring card's dot and crop go, and reads the page's messages about a dragged
 * centre. Shapes are compared as width divided by height: of two boxes, the wider one fills the
 * width and the other dimension is scaled down. Zero sizes, non-finite fractions and missing
 * fields are replaced before any arithmetic uses them.
 */
#include "ui/editor/centering/centering_maths.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/common/page_fields.h"

namespace tv {

namespace {

int whole_pct(float fraction) {
  // A fraction that is not finite counts as the middle, since lround has no meaningful result for
  // it; 0.125 gives 13.
  const double v = std::isfinite(fraction) ? std::clamp(static_cast<double>(fraction), 0.0, 1.0) : 0.5;
  return static_cast<int>(std::lround(v * 100.0));
}

// Horizontal leaves the switch for the final return, which also serves any value outside the
// enumeration.
std::pair<int, int> format_factors(ExportFormat f) {
  switch (f) {
    case ExportFormat::Vertical: return {9, 16};
    case ExportFormat::Square: return {1, 1};
    case ExportFormat::Horizontal: break;
  }
  return {16, 9};
}

double source_aspect(std::uint32_t w, std::uint32_t h) {
  if (w == 0) return 16.0 / 9.0;  // unknown size: the stage's own shape
  return static_cast<double>(w) / static_cast<double>(h == 0 ? 1 : h);
}

}  // namespace

std::pair<int, int> card_centre_pct(const render::SceneSegment& scene, const ClipParameters& params) {
  if (auto it = params.scene_centers.find(scene.scene_idx); it != params.scene_centers.end())
    return {whole_pct(it->second.first), whole_pct(it->second.second)};
  if (scene.has_face) return {whole_pct(scene.face_cx), whole_pct(scene.face_cy)};
  return {50, 50};
}

CropBox crop_box(ExportFormat format, std::uint32_t source_w, std::uint32_t source_h) {
  const auto [fw, fh] = format_factors(format);
  const double a = static_cast<double>(fw) / fh;
  const double s = source_aspect(source_w, source_h);
  // A crop narrower than the source keeps the full height: 9:16 from 1920x1080 is about 31.64%
  // wide. Otherwise it keeps the full width: 1:1 from 1080x1920 is 56.25% high.
  if (a <= s) return {static_cast<float>(a * 100.0 / s), 100.0f};
  return {100.0f, static_cast<float>(s * 100.0 / a)};
}

CropBox frame_in_stage(std::uint32_t source_w, std::uint32_t source_h) {
  constexpr double kStage = 16.0 / 9.0;
  const double s = source_aspect(source_w, source_h);
  // A source wider than the stage fills its width, any other its height; 1080x1920 takes about
  // 31.64% of the width.
  if (s >= kStage) return {100.0f, static_cast<float>(kStage / s * 100.0)};
  return {static_cast<float>(s / kStage * 100.0), 100.0f};
}

std::string scene_length_label(std::int64_t start_ms, std::int64_t end_ms) {
  // An end before the start counts as no length. Adding 500 rounds: 1499 ms shows 1s and 1500 ms
  // shows 2s.
  const std::int64_t len = std::max<std::int64_t>(0, end_ms - start_ms);
  return fmt::format("{}s", (len + 500) / 1000);
}

std::string format_ratio_text(ExportFormat format) {
  const auto [w, h] = format_factors(format);
  return fmt::format("{}:{}", w, h);
}

std::optional<SetCenter> read_set_center(const base::json::Json& message) {
  const std::string* kind = page_kind(message);
  if (!kind || *kind != "set_center") return std::nullopt;
  SetCenter c;
  if (auto idx = page_int64(message, "scene_idx"); idx && *idx >= 0) c.scene_idx = static_cast<std::uint64_t>(*idx);
  auto coord = [&](const char* key) {
    // page_number gives only finite numbers, so the clamp never meets not-a-number.
    return static_cast<float>(std::clamp(page_number(message, key).value_or(0.5), 0.0, 1.0));
  };
  c.cx = coord("cx");
  c.cy = coord("cy");
  return c;
}

}  // namespace tv

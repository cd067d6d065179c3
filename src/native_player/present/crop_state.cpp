/*
 * Picks the crop centre for a frame time and gathers the crop values for one drawing.
 */
#include "native_player/present/crop_state.h"

namespace tv::player {

void select_crop_center(CropState& crop, std::int64_t t) {
  std::lock_guard lk(crop.segments_mu);
  const auto& s = crop.segments;
  if (s.empty()) return;
  const CropCenterSegment* pick = nullptr;
  for (const auto& seg : s) {
    // The end is exclusive: with 0-1000 and 1000-2000, t = 1000 picks the second.
    if (seg.start_ms <= t && t < seg.end_ms) {
      pick = &seg;
      break;
    }
  }
  if (!pick) pick = t < s.front().start_ms ? &s.front() : &s.back();
  // Still under the lock, as pick points into the list.
  crop.center_x.store(pick->center_x, std::memory_order_relaxed);
}

CropParams crop_params(const CropState& crop, int drawable_w, int drawable_h) {
  CropParams p;
  // A drawable without height would divide by zero.
  p.out_aspect = drawable_h > 0 ? static_cast<float>(drawable_w) / static_cast<float>(drawable_h) : 16.0f / 9.0f;
  p.crop_aspect = crop.crop_aspect.load(std::memory_order_relaxed);
  p.src_aspect = crop.src_aspect.load(std::memory_order_relaxed);
  p.center_x = crop.center_x.load(std::memory_order_relaxed);
  p.mode = crop.cover.load(std::memory_order_relaxed) ? 1 : 0;
  return p;
}

}  // namespace tv::player

#pragma once
// How the presentation crops the frame: plain display, or the cover
// composite (a sharp crop of the frame in the middle of the stage, a blurred
// mirror of it in the side bands) anchored on a per-scene centre.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "native_player/state/desired_state.h"

namespace tv::player {

struct CropState {
  explicit CropState(float source_aspect) : src_aspect(source_aspect) {}

  std::mutex segments_mu;
  std::vector<CropCenterSegment> segments;  // guarded by segments_mu
  std::atomic<float> crop_aspect{16.0f / 9.0f};
  std::atomic<float> center_x{0.5f};
  std::atomic<float> src_aspect;
  std::atomic<bool> cover{false};

  void replace_segments(std::vector<CropCenterSegment> s) {
    std::lock_guard lk(segments_mu);
    segments = std::move(s);
  }
};

// Sets the centre for frame time t: the first segment holding t; before the
// first segment, the first; otherwise the last. No segments: unchanged.
void select_crop_center(CropState& crop, std::int64_t t);

// What a drawing of the next picture needs from the crop state.
struct CropParams {
  float out_aspect = 16.0f / 9.0f;
  float crop_aspect = 16.0f / 9.0f;
  float src_aspect = 16.0f / 9.0f;
  float center_x = 0.5f;
  std::uint32_t mode = 0;  // 0 plain, 1 cover composite
};
CropParams crop_params(const CropState& crop, int drawable_w, int drawable_h);

}  // namespace tv::player

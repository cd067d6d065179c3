#pragma once
// The centring cards' arithmetic. A card's stage is a 16:9 box with the
// scene's thumbnail fitted whole inside it; the dot and the crop are placed,
// and a dragged centre is measured, on the thumbnail's drawn rectangle (the
// frame), so a stored centre is a fraction of the video frame whatever the
// source's shape.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "clips/clip_params.h"
#include "render/segments.h"

namespace tv {

// Whole percentages of the frame: the override, else the face, else the
// middle; clamped to 0..100, halves away from zero.
std::pair<int, int> card_centre_pct(const render::SceneSegment& scene, const ClipParameters& params);

struct CropBox {
  float w_pct = 100, h_pct = 100;
};
// The format's crop within the frame of a source_w x source_h video.
CropBox crop_box(ExportFormat format, std::uint32_t source_w, std::uint32_t source_h);

// The frame's size within the 16:9 stage, in percent of the stage.
CropBox frame_in_stage(std::uint32_t source_w, std::uint32_t source_h);

// "12s": the scene's length to the nearest second, halves up.
std::string scene_length_label(std::int64_t start_ms, std::int64_t end_ms);

// "9:16" for the modal's hint.
std::string format_ratio_text(ExportFormat format);

struct SetCenter {
  std::uint64_t scene_idx = 0;
  float cx = 0.5f, cy = 0.5f;
  bool operator==(const SetCenter&) const = default;
};
// {"kind": "set_center", scene_idx, cx, cy}: a scene index that is not a
// non-negative integer is 0, a missing or non-numeric coordinate 0.5; both
// coordinates clamped to 0..1.
std::optional<SetCenter> read_set_center(const base::json::Json& message);

}  // namespace tv

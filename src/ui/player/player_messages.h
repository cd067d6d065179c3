#pragma once
// What the stage, crop and scrub page scripts post, read leniently: anything
// the page sends becomes a known message or nothing, never a fault.

#include <cstdint>
#include <optional>
#include <variant>

#include "base/json.h"
#include "clips/view_enums.h"

namespace tv {

// A stage report: visible only when `visible` is the JSON true; each of x, y,
// w, h a finite number or 0 (the desired state keeps them in a window's
// range). A non-object hides the stage.
struct StageReport {
  bool visible = false;
  StageRect rect;
  bool backdrop = false;  // a dropdown's backdrop is open (only the JSON true)
  bool operator==(const StageReport&) const = default;
};
StageReport read_stage_report(const base::json::Json& message);

namespace crop_message {
struct Export {
  float x = 0, y = 0, w = 0, h = 0;  // fractions of the picture, 0 when missing
  bool operator==(const Export&) const = default;
};
struct Cancel {
  bool operator==(const Cancel&) const = default;
};
}  // namespace crop_message
using CropMessage = std::variant<crop_message::Export, crop_message::Cancel>;
// {"kind": "crop_export", x, y, w, h} (missing, non-numeric or non-finite
// fields: 0, others clamped to 0..1), {"kind": "crop_cancel"}.
std::optional<CropMessage> read_crop_message(const base::json::Json& message);

namespace scrub_message {
struct Seek {
  std::int64_t ms = 0;
  bool operator==(const Seek&) const = default;
};
struct TogglePlay {
  bool operator==(const TogglePlay&) const = default;
};
struct ArrowSeek {
  std::int64_t dir = 0;  // -1, 0 or 1
  bool operator==(const ArrowSeek&) const = default;
};
}  // namespace scrub_message
using ScrubMessage =
    std::variant<scrub_message::Seek, scrub_message::TogglePlay, scrub_message::ArrowSeek>;
// {"kind": "seek", "ms": <integer>} (fractions dropped), {"kind":
// "toggle_play"}, {"kind": "arrow_seek", "dir"} (an integer dir keeps its
// sign, anything else counts as 0).
std::optional<ScrubMessage> read_scrub_message(const base::json::Json& message);

}  // namespace tv

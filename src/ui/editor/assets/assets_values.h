#pragma once
// What the Assets step's fields show of the stored values, and what they
// store of what is typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/overlays.h"

namespace tv {

// The opacity slider's percent: opacity × 100 truncated toward zero, after a
// nudge of 1e-9 so that a stored 0.29 (just under in binary) shows 29;
// saturating at the 32-bit limits; not-a-number shows 0.
std::int32_t opacity_percent(double opacity);

// A new overlay's id: "ov-" and one more than the largest number after
// "ov-" among the ids in use (ov-1 for none), so that no id repeats after a
// deletion. Numbers of any length count; ids of another shape are ignored.
std::string next_overlay_id(const std::vector<TextOverlay>& overlays);

// The X and Y fields: truncated toward zero, saturating; not-a-number is 0.
std::int32_t position_field(double pct);
// The Size field: ratio × 100 rounded half away from zero, saturating.
std::int32_t size_field(float ratio);
// A typed size (percent of the frame height) as a ratio within 0.01 … 0.4.
std::optional<float> size_ratio_from_text(std::string_view text);

// The outro duration in seconds with at most one decimal (1250 shows 1.3).
std::string duration_text(std::int64_t duration_ms);
// Typed seconds, limited to 0.3 … 5, as whole milliseconds.
std::optional<std::int64_t> duration_ms_from_text(std::string_view text);

}  // namespace tv

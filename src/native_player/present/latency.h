#pragma once
// The two latency offsets, read once from the environment.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tv::player {

// A decimal integer with optional sign clamped to 0..200; `fallback` when the
// text is missing or not an integer.
std::int64_t parse_latency_ms(std::optional<std::string_view> text, std::int64_t fallback);

// TESSARVOLDE_VIDEO_LATENCY_MS (default 0): frames are shown this much early.
std::int64_t video_latency_ms();
// TESSARVOLDE_OVERLAY_LATENCY_MS (default 30): subtracted for the overlay
// page and the published position.
std::int64_t overlay_latency_ms();

}  // namespace tv::player

#pragma once
// The captions the native player's overlay window shows over a library
// video: plain white text on a half-transparent box, built from the video's
// transcript; "null" (no overlay) while neither captions nor the timing
// readout are wanted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tv {

// The overlay data for the open video (none: no captions), its duration in
// milliseconds and the two toggles.
std::string library_overlay_data(const std::optional<std::filesystem::path>& video,
                                 std::int64_t duration_ms, bool subtitles_on, bool debug_timing);

}  // namespace tv

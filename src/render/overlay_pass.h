#pragma once
// The overlay pass: the overlay page rendered into a transparent 30 fps video
// (QuickTime Animation with alpha) by several renderer processes at once.
// Frames go out in chunks of 24 to the renderers in turn; the answers are put
// back in frame order and piped into one ffmpeg encoder.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "render/render_progress.h"

namespace tv::render {

inline constexpr std::uint64_t kChunkFrames = 24;
inline constexpr std::string_view kRenderHelperEnv = "TESSARVOLDE_RENDER_HELPER";
inline constexpr std::string_view kRenderHelperName = "tessarvolde-render-helper";

// min(max(cpus − 4, 1), 12); an unknown count (0) counts as 4.
unsigned helper_count(unsigned cpus);

// Page time of frame i: trunc(i × 1000 / 30) + offset, saturating.
std::int64_t frame_time_ms(std::uint64_t index, std::int64_t offset_ms);

// The renderer that draws frame i when n renderers share the work.
unsigned renderer_for_frame(std::uint64_t index, unsigned helpers);

// The renderer executable: $TESSARVOLDE_RENDER_HELPER, else beside the running
// executable, else target/debug or target/release under the working folder.
std::optional<std::filesystem::path> find_render_helper();

// The encoder's arguments (without the program).
std::vector<std::string> overlay_encoder_arguments(std::uint32_t width, std::uint32_t height,
                                                   const std::filesystem::path& out);

// Runs the pass to the end. `progress` may be null.
base::Status run_overlay_pass(const std::filesystem::path& html, const std::filesystem::path& out,
                              std::uint32_t width, std::uint32_t height, std::int64_t offset_ms,
                              std::uint64_t frame_count, const std::atomic<bool>& cancel,
                              const ProgressSender& progress);

// Only for tests: replaces the helper count the usable processors would give.
void set_helper_count_for_testing(std::optional<unsigned> n);

}  // namespace tv::render

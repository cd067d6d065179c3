#pragma once
// The box in the page where the native player's video is shown. The stage
// reports its rectangle to the native side through its page script, carries
// the screen's wishes (file, pause, rate, gaps, seeks, play range) into the
// player's desired state, mirrors the player's clock into `current_ms`, and
// downloads a cloud-only file before playing it. At most one stage is in the
// page at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native_player/audio/pump.h"
#include "reactive/reactive.h"

namespace tv {

// The page script that reports the stage's rectangle (the text the program
// evaluates).
std::string_view stage_rect_script();

struct VideoStageProps {
  rx::El children;    // the caller's overlay (crop box and the like)
  std::string cls;    // extra class words
  std::string style;  // inline style
  rx::Signal<std::optional<std::filesystem::path>> path;
  rx::Signal<bool> paused;
  rx::Signal<double> rate;
  rx::Signal<std::int64_t> current_ms;  // written by the stage
  rx::Signal<std::vector<player::Gap>> gaps;
  rx::Signal<std::optional<std::int64_t>> seek_request;  // consumed by the stage
  std::int64_t range_start_ms = 0;  // sent once per mount
  std::int64_t range_end_ms = 0;
};
rx::El VideoStage(rx::Cx& cx, const VideoStageProps& props);

// After a trim or crop replaced the file at `path`: the mounted stage loads it
// again (the player's desired video is cleared, then set), but only while the
// stage still shows that path. Loop thread.
void reload_stage_video(const std::filesystem::path& path);

}  // namespace tv

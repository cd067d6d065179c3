#pragma once
// The player's desired state: screens write wishes into process-wide slots
// and return; the reconciler reads them on the main thread every tick. Each
// slot has its own lock, held only to copy or replace a value.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "clips/view_enums.h"
#include "native_player/audio/pump.h"
#include "native_player/player/commands.h"

namespace tv::player {

// Clock position published for the screens on every visible tick: clock
// minus the overlay latency.
inline std::atomic<std::int64_t> PUBLISHED_SOURCE_MS{0};
// Raised when the shown clip or video changes: the overlay page resets.
inline std::atomic<std::uint64_t> OVERLAY_EPOCH{0};

struct CropCenterSegment {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  float center_x = 0.5f;
  bool operator==(const CropCenterSegment&) const = default;
};

struct StageWish {
  bool visible = false;
  StageRect rect;
  // A dropdown's backdrop lies over the stage: its closing click belongs to
  // the page, so the overlay view lets the pointer through meanwhile.
  bool backdrop = false;
};

// Rectangles come from page script: anything not finite becomes 0, and every
// field is kept within a range a window can have.
StageRect sanitize_stage_rect(StageRect r);

class DesiredPlayerState {
 public:
  // `spawn_build` starts a build of (path, start ms); `clock` times arrow
  // presses and the open stopwatch.
  using SpawnBuild = std::function<void(const std::string& path, std::int64_t start_ms)>;
  DesiredPlayerState(base::Clock& clock, SpawnBuild spawn_build);

  void set_desired_video(const std::optional<std::string>& path);
  std::optional<std::string> desired_video();

  void set_desired_seek(std::int64_t ms);
  std::optional<std::int64_t> take_desired_seek();

  void set_desired_range(std::int64_t start_ms, std::int64_t end_ms);
  std::optional<PlayRange> desired_range();

  void set_stage_rect(bool visible, StageRect rect);
  void set_stage_backdrop(bool open);
  StageWish stage();

  // The clip editor's preview edits on the overlay page (the export never
  // sets this).
  void set_overlay_editing(bool editing);
  bool overlay_editing() const { return overlay_editing_.load(); }

  void set_desired_crop_aspect(std::optional<float> aspect);
  std::optional<float> desired_crop_aspect();

  void set_desired_crop_segments(std::vector<CropCenterSegment> segments);
  // The list when it changed since the last take (clears the flag).
  std::optional<std::vector<CropCenterSegment>> take_changed_crop_segments();

  void set_desired_playing(bool playing);
  std::optional<bool> desired_playing();
  void set_desired_rate(float rate);
  std::optional<float> desired_rate();
  void set_desired_gaps(std::vector<Gap> gaps);
  std::optional<std::vector<Gap>> desired_gaps();

  void set_desired_overlay_html(std::string html);
  std::optional<std::string> desired_overlay_html();
  void set_desired_overlay_data(std::string json);
  std::optional<std::string> desired_overlay_data();

  // Ten seconds back (-1) or forward (+1) from the last arrow target when the
  // previous press is under 600 ms old, else from the published position,
  // clamped into [min_ms, max_ms] (bounds given in the wrong order swap).
  void arrow_seek(std::int64_t dir, std::int64_t min_ms, std::int64_t max_ms);

  // Called after every write of a wish. The reconciler otherwise runs only
  // on window events and on renders of a playing picture, so a wish written
  // while paused (a seek from the page, an arrow key) would wait for the next
  // pointer move. The shell sets it to ask for a main-thread turn.
  void set_wake(std::function<void()> wake);

  void mark_open_click();
  void log_open_elapsed(std::string_view label);

 private:
  void wake();

  base::Clock& clock_;
  SpawnBuild spawn_build_;

  std::mutex video_mu_;
  std::optional<std::string> video_;
  std::mutex seek_mu_;
  std::optional<std::int64_t> seek_;
  std::mutex range_mu_;
  std::optional<PlayRange> range_;
  std::mutex stage_mu_;
  StageWish stage_;
  std::atomic<bool> overlay_editing_{false};
  std::mutex crop_mu_;
  std::optional<float> crop_aspect_;
  std::mutex segments_mu_;
  std::vector<CropCenterSegment> segments_;
  std::atomic<bool> segments_changed_{false};
  std::mutex playing_mu_;
  std::optional<bool> playing_;
  std::mutex rate_mu_;
  std::optional<float> rate_;
  std::mutex gaps_mu_;
  std::optional<std::vector<Gap>> gaps_;
  std::mutex html_mu_;
  std::optional<std::string> html_;
  std::mutex data_mu_;
  std::optional<std::string> data_;
  std::mutex wake_mu_;
  std::function<void()> wake_;
  std::mutex click_mu_;
  std::optional<std::int64_t> click_mono_ms_;

  static constexpr std::int64_t kNoTarget = INT64_MIN;
  std::atomic<std::int64_t> arrow_target_{kNoTarget};
  std::atomic<std::int64_t> arrow_press_ms_{0};
  std::once_flag origin_once_;
  std::int64_t origin_ms_ = 0;
};

// The process's desired state (system clock; builds start a detached build
// thread, player/build.h).
DesiredPlayerState& desired_state();

}  // namespace tv::player

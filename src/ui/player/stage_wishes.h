#pragma once
// What the video stage and the library player ask of the outside world: the
// native player's desired state, and the files they play (marked in use,
// fetched from the cloud when missing). Both are process-wide seams so that
// component tests can record the wishes and script the files; the defaults
// are the real player and the real storage.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "clips/view_enums.h"
#include "native_player/audio/pump.h"
#include "native_player/state/desired_state.h"
#include "ui/library/stage_fetch.h"

namespace tv {

class StageWishes {
 public:
  virtual ~StageWishes() = default;
  virtual void set_stage_rect(bool visible, StageRect rect) = 0;
  virtual void set_desired_video(const std::optional<std::string>& path) = 0;
  virtual void set_desired_seek(std::int64_t ms) = 0;
  virtual void set_desired_range(std::int64_t start_ms, std::int64_t end_ms) = 0;
  virtual void set_desired_playing(bool playing) = 0;
  virtual void set_desired_rate(float rate) = 0;
  virtual void set_desired_gaps(std::vector<player::Gap> gaps) = 0;
  virtual void set_desired_crop_aspect(std::optional<float> aspect) = 0;
  // Per-scene crop centres of the cropped formats; the player re-applies
  // them on its next tick.
  virtual void set_desired_crop_segments(std::vector<player::CropCenterSegment> segments) = 0;
  // The audio output's gain (1.0 unchanged), read by the audio thread.
  virtual void set_output_volume(float volume) = 0;
  // While set, the player's overlay view is the editing surface and what its
  // page posts goes to `on_message` (JSON text, loop thread); empty ends it.
  virtual void set_overlay_editing(std::function<void(const std::string&)> on_message) = 0;
  // Whether a dropdown's backdrop lies over the stage.
  virtual void set_stage_backdrop(bool open) = 0;
  virtual void set_desired_overlay_html(std::string html) = 0;
  virtual void set_desired_overlay_data(std::string json) = 0;
  virtual void arrow_seek(std::int64_t dir, std::int64_t min_ms, std::int64_t max_ms) = 0;
  // The clock position the player publishes for the screens.
  virtual std::int64_t published_source_ms() = 0;
  // The overlay page starts over (a different video is shown).
  virtual void bump_overlay_epoch() = 0;
};

// The installed wishes (the native player's desired state by default).
StageWishes& stage_wishes();
// nullptr: back to the native player.
void set_stage_wishes(StageWishes* wishes);

// The stage's files. Every function may be called from the loop thread;
// `ensure_local` runs on the blocking pool.
struct StageFiles {
  std::function<bool(const std::filesystem::path&)> exists;
  std::function<void(const std::filesystem::path&)> mark_in_use;
  std::function<void(const std::filesystem::path&)> unmark_in_use;
  std::function<void(const std::filesystem::path&)> touch_last_used;
  // Downloads a cloud-only file into place.
  std::function<base::Status(const std::filesystem::path&)> ensure_local;
  // The running download's counters.
  std::function<FetchBytes()> fetch_bytes;
};
// Real storage; a missing file is fetched from the workspace's cloud copy.
StageFiles real_stage_files();
const StageFiles& stage_files();
// nullptr: back to the real files. The pointee must outlive its use.
void set_stage_files(const StageFiles* files);

}  // namespace tv

/*
 * Gives the player's screens their two ways out: wishes for the native stage, and file operations
 * for the videos they show. Each has a real implementation made on first use and a slot for a
 * replacement. The accessors look at the slot on each call, so a replacement takes effect from the
 * next call on, and clearing the slot brings the real one back.
 */
#include "ui/player/stage_wishes.h"

#include <system_error>

#include "app/last_used.h"
#include "app/sync/file_fetch.h"
#include "native_player/reconcile/overlay_messages.h"
#include "native_player/state/desired_state.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Keeps no state of its own. Nearly all calls go straight to the shared desired state; volume, the
// overlay's message handler, the published position and the overlay epoch live elsewhere in the
// player.
class NativeWishes final : public StageWishes {
 public:
  void set_stage_rect(bool visible, StageRect rect) override {
    player::desired_state().set_stage_rect(visible, rect);
  }
  void set_desired_video(const std::optional<std::string>& path) override {
    player::desired_state().set_desired_video(path);
  }
  void set_desired_seek(std::int64_t ms) override { player::desired_state().set_desired_seek(ms); }
  void set_desired_range(std::int64_t start_ms, std::int64_t end_ms) override {
    player::desired_state().set_desired_range(start_ms, end_ms);
  }
  void set_desired_playing(bool playing) override {
    player::desired_state().set_desired_playing(playing);
  }
  void set_desired_rate(float rate) override { player::desired_state().set_desired_rate(rate); }
  void set_desired_gaps(std::vector<player::Gap> gaps) override {
    player::desired_state().set_desired_gaps(std::move(gaps));
  }
  void set_desired_crop_aspect(std::optional<float> aspect) override {
    player::desired_state().set_desired_crop_aspect(aspect);
  }
  void set_desired_crop_segments(std::vector<player::CropCenterSegment> segments) override {
    player::desired_state().set_desired_crop_segments(std::move(segments));
  }
  void set_output_volume(float volume) override { player::audio_pump::set_output_volume(volume); }
  void set_overlay_editing(std::function<void(const std::string&)> on_message) override {
    // Must be read before the move below, which leaves the function in an unspecified state. An
    // empty function means editing is off.
    const bool editing = static_cast<bool>(on_message);
    // Set before the editing flag, so that when editing turns on there is already a handler for
    // the overlay's messages.
    player::set_overlay_message_handler(std::move(on_message));
    player::desired_state().set_overlay_editing(editing);
  }
  void set_stage_backdrop(bool open) override { player::desired_state().set_stage_backdrop(open); }
  void set_desired_overlay_html(std::string html) override {
    player::desired_state().set_desired_overlay_html(std::move(html));
  }
  void set_desired_overlay_data(std::string json) override {
    player::desired_state().set_desired_overlay_data(std::move(json));
  }
  void arrow_seek(std::int64_t dir, std::int64_t min_ms, std::int64_t max_ms) override {
    player::desired_state().arrow_seek(dir, min_ms, max_ms);
  }
  std::int64_t published_source_ms() override { return player::PUBLISHED_SOURCE_MS.load(); }
  void bump_overlay_epoch() override { player::OVERLAY_EPOCH.fetch_add(1); }
};

// Returns a reference to the pointer itself, so the same function serves to read the slot and to
// write it. Null means nothing is installed.
StageWishes*& installed_wishes() {
  static StageWishes* w = nullptr;
  return w;
}

const StageFiles*& installed_files() {
  static const StageFiles* f = nullptr;
  return f;
}

}  // namespace

StageWishes& stage_wishes() {
  static NativeWishes native;
  return installed_wishes() ? *installed_wishes() : native;
}

// The object is not owned: the caller keeps it alive until it installs another or passes null.
void set_stage_wishes(StageWishes* wishes) { installed_wishes() = wishes; }

StageFiles real_stage_files() {
  StageFiles f;
  f.exists = [](const fs::path& p) {
    // With the error code, a path that can't be examined counts as missing instead of throwing.
    std::error_code ec;
    return fs::exists(p, ec);
  };
  f.mark_in_use = [](const fs::path& p) { mark_in_use(p); };
  f.unmark_in_use = [](const fs::path& p) { unmark_in_use(p); };
  f.touch_last_used = [](const fs::path& p) { touch_last_used(p); };
  f.ensure_local = [](const fs::path& p) { return ensure_file_local(p); };
  // Two separate loads, so while a fetch is running the pair may come from slightly different
  // moments.
  f.fetch_bytes = [] { return FetchBytes{FETCH_BYTES_DONE.load(), FETCH_BYTES_TOTAL.load()}; };
  return f;
}

const StageFiles& stage_files() {
  // Built once and kept, so the returned reference stays good for the rest of the program's run.
  static const StageFiles real = real_stage_files();
  return installed_files() ? *installed_files() : real;
}

// Not owned and not copied, so the table must stay alive while it is installed; null returns to
// the real operations.
void set_stage_files(const StageFiles* files) { installed_files() = files; }

}  // namespace tv

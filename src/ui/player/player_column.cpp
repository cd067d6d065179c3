#include <utility>

#include "ui/player/player.h"
#include "ui/player/player_edit.h"
#include "ui/root/playback.h"
#include "ui/root/root_cells.h"

namespace tv {

namespace fs = std::filesystem;
using rx::El;

namespace {

struct PlayerColumnProps {
  const RootCells* cells = nullptr;
  bool operator==(const PlayerColumnProps&) const = default;
};

// A re-import's progress lands in the root's cells; its end clears a cell
// only while the cell still names that video.
ImportReporters cell_reporters(const RootCells& c) {
  ImportReporters r;
  r.transcription = [cell = c.transcription_progress](const fs::path& video,
                                                       std::optional<double> fraction) {
    if (fraction)
      cell.set(TranscriptionProgress{video, *fraction});
    else if (cell.peek() && cell.peek()->video == video)
      cell.set(std::nullopt);
  };
  r.clips = [cell = c.clip_generation_event](const fs::path& video, const ClipGenEvent& e) {
    cell.set(ClipGenerationEvent{video, e});
  };
  r.analysis = [cell = c.analysis_progress](const fs::path& video, bool faces,
                                            std::optional<double> fraction) {
    if (fraction)
      cell.set(VideoAnalysisProgress{video, faces, *fraction});
    else if (cell.peek() && cell.peek()->video == video)
      cell.set(std::nullopt);
  };
  return r;
}

El PlayerColumn(rx::Cx& cx, const PlayerColumnProps& p) {
  const RootCells* c = p.cells;
  auto& hooks = cx.once([c] { return real_edit_hooks(cell_reporters(*c)); });
  PlayerProps props;
  props.open_video_path = c->open_video_path;
  props.orientation = c->player_orientation;
  props.position_secs = c->player_position_secs;
  props.duration_secs = c->player_duration_secs;
  props.paused = c->player_paused;
  props.subtitles_on = c->subtitles_visible;
  props.video_scenes = c->scene_view_state;
  props.rate = c->playback_speed;
  props.on_toggle_play = cx.callback<void()>([c] { toggle_library_playback(*c); });
  props.on_set_rate = cx.callback<void(double)>([c](double r) { c->playback_speed.set(r); });
  props.transcription_progress = c->transcription_progress;
  props.clip_generation_event = c->clip_generation_event;
  props.analysis_progress = c->analysis_progress;
  props.edit_hooks = hooks;
  return rx::el("div").cls("player-area").child(rx::component(Player, std::move(props), "Player"));
}

}  // namespace

El library_player_column(const RootCells& cells) {
  return rx::component(PlayerColumn, PlayerColumnProps{&cells}, "PlayerColumn");
}

}  // namespace tv

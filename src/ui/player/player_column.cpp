/*
 * Connects the library player to the root. The column's props carry just a pointer to the root's
 * cells; on render it fills a PlayerProps from them and wraps the Player in its div. Play toggles
 * and speed changes come back through callbacks that act on those same cells.
 */
#include <utility>

#include "ui/player/player.h"
#include "render/video_edit.h"
#include "ui/root/launch_resume.h"
#include "ui/root/playback.h"
#include "ui/root/root_cells.h"

namespace tv {

namespace fs = std::filesystem;
using rx::El;

namespace {

struct PlayerColumnProps {
  // Compared by address, so a change inside the cells does not make these props differ. The cells
  // must outlive the column and its callbacks, which keep this pointer.
  const RootCells* cells = nullptr;
  bool operator==(const PlayerColumnProps&) const = default;
};

// The real jobs; a success re-imports with the progress forwarded into the
// root's cells by tasks of the root, so it outlives this column.
std::shared_ptr<const render::EditHooks> root_edit_hooks(const RootCells& cells) {
  auto hooks = std::make_shared<render::EditHooks>();
  // Captures the cells by value, not the column's pointer, and makes fresh sinks for each
  // re-import because they are tied to one video.
  hooks->reimport = [cells](const fs::path& video, const render::EditRequest& request) {
    render::reimport_for_edit(resume_sinks_for(video, cells.root_tasks, cells))(video, request);
  };
  return hooks;
}

El PlayerColumn(rx::Cx& cx, const PlayerColumnProps& p) {
  const RootCells* c = p.cells;
  // Kept from the first render on: PlayerProps compares the shared pointer by address, so new
  // hooks on each render would make equal props look changed.
  auto& hooks = cx.once([c] { return root_edit_hooks(*c); });
  PlayerProps props;
  props.open_video_path = c->open_video_path;
  props.orientation = c->player_orientation;
  props.position_secs = c->player_position_secs;
  props.shown_secs = c->player_shown_secs;
  props.duration_secs = c->player_duration_secs;
  props.paused = c->player_paused;
  props.subtitles_on = c->subtitles_visible;
  props.video_scenes = c->scene_view_state;
  props.rate = c->playback_speed;
  props.on_toggle_play = cx.callback<void()>([c] { toggle_library_playback(*c); });
  props.on_set_rate = cx.callback<void(double)>([c](double r) { c->playback_speed.set(r); });
  props.transcription_progress = c->transcription_progress;
  props.edit_hooks = hooks;
  return rx::el("div").cls("player-area").child(rx::component(Player, std::move(props), "Player"));
}

}  // namespace

El library_player_column(const RootCells& cells) {
  return rx::component(PlayerColumn, PlayerColumnProps{&cells}, "PlayerColumn");
}

}  // namespace tv

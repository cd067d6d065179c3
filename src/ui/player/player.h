#pragma once
// The library player: the open video on the native stage, a seek strip, the
// controls row (play, times, speed, CC, Debug, Crop, Trim) and the two
// editing tools that rewrite the video and re-import it. The root owns the
// state it shows; the player keeps only its tools' and its stage's own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "reactive/reactive.h"
#include "ui/root/cell_types.h"

namespace tv::render {
struct EditHooks;
}

namespace tv {

struct RootCells;

struct PlayerProps {
  rx::Signal<std::optional<std::filesystem::path>> open_video_path;
  rx::Signal<std::uint8_t> orientation;  // 1: vertical stage
  rx::Signal<double> position_secs;      // written by the player
  // What the clock and the seek fill show: the position, moved when the
  // rest of the page changes (see use_transcript_sync).
  rx::Signal<double> shown_secs;
  rx::Signal<double> duration_secs;      // written by the player
  rx::Signal<bool> paused;
  rx::Signal<bool> subtitles_on;
  rx::Signal<SceneViewState> video_scenes;
  rx::Signal<double> rate;
  rx::Callback<void()> on_toggle_play;
  rx::Callback<void(double)> on_set_rate;
  // The running import's transcription: the overlay's captions are built
  // again as it moves.
  rx::Signal<std::optional<TranscriptionProgress>> transcription_progress;
  // How a trim or crop runs and re-imports (the real jobs without a
  // re-import unless given; the root's column reports into its cells).
  std::shared_ptr<const render::EditHooks> edit_hooks;

  bool operator==(const PlayerProps&) const = default;
};
rx::El Player(rx::Cx& cx, const PlayerProps& props);

// The root's player column: the "player-area" div holding the Player over the
// root's cells, with the real jobs re-importing into the root's import cells.
rx::El library_player_column(const RootCells& cells);

}  // namespace tv

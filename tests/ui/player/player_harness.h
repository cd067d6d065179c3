/*
 * Mounts Player over signals that a test owns. The test points g_player at its PlayerModel and
 * mounts PlayerHarness, which wires the model into PlayerProps; the test then drives the player by
 * setting signals and reads toggles and rates to see what the player asked for.
 */
#pragma once
// The player mounted over test-owned cells, as the root mounts it: the model
// plays the root's cells and the play button's callback.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "reactive/reactive.h"
#include "ui/player/player.h"

namespace tv::testing {

struct PlayerModel {
  rx::Signal<std::optional<std::filesystem::path>> open;
  rx::Signal<std::uint8_t> orientation{0};
  rx::Signal<double> position{0.0};
  rx::Signal<double> duration{0.0};
  rx::Signal<bool> paused{true};
  rx::Signal<bool> subtitles{false};
  rx::Signal<SceneViewState> scenes;
  rx::Signal<double> rate{1.0};
  rx::Signal<std::optional<TranscriptionProgress>> transcription;
  rx::Signal<bool> shown{true};
  std::shared_ptr<const render::EditHooks> hooks;
  int toggles = 0;
  std::vector<double> rates;
};
// Not owned. It must be set before PlayerHarness runs, which dereferences it unchecked, and the
// model must outlive the mounted player because the callbacks keep a reference to it.
inline PlayerModel* g_player = nullptr;

inline rx::El PlayerHarness(rx::Cx& cx) {
  PlayerModel& m = *g_player;
  PlayerProps p;
  p.open_video_path = m.open;
  p.orientation = m.orientation;
  p.position_secs = m.position;
  // One signal feeds both positions, so they cannot differ under this harness.
  p.shown_secs = m.position;
  p.duration_secs = m.duration;
  p.paused = m.paused;
  p.subtitles_on = m.subtitles;
  p.video_scenes = m.scenes;
  p.rate = m.rate;
  p.on_toggle_play = cx.callback<void()>([&m] {
    ++m.toggles;
    m.paused.set(!m.paused.peek());
  });
  // Only records the request: unlike the play toggle, which flips paused, this leaves m.rate as
  // the test set it.
  p.on_set_rate = cx.callback<void(double)>([&m](double r) { m.rates.push_back(r); });
  p.transcription_progress = m.transcription;
  p.edit_hooks = m.hooks;
  if (!m.shown.read()) return rx::el("div");
  return rx::el("div").cls("player-area").child(rx::component(Player, std::move(p), "Player"));
}


}  // namespace tv::testing

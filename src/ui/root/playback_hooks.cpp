/*
 * Binds the root's cells to three playback effects and one recurring workspace check. An effect
 * runs again when a cell its body reads changes; one of them builds a JSON command from the ready
 * analysis and sends it through the transcript controller. The check lives in a holder made on the
 * first render with its own copy of the cells, and on a switch its hook writes freshly loaded
 * lists into them.
 */
#include "ui/root/playback_hooks.h"

#include <cmath>
#include <memory>

#include "app/collections.h"
#include "app/workspaces.h"
#include "ui/workspace_epoch.h"

namespace tv {

namespace {

// JSON has no way to write NaN or infinity, so a score of NaN leaves as null while 0.5 stays 0.5.
base::json::Json number_or_null(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v;
}

}  // namespace

base::json::Json scene_data_command(const scene_view::Ready& ready, std::pair<std::uint32_t, std::uint32_t> size) {
  base::json::Json scenes = base::json::Json::array();
  for (const Scene& s : ready.scenes) {
    base::json::Json entry = {{"start", number_or_null(s.start)}};
    if (s.face) {
      entry["face"] = {{"x", number_or_null(s.face->x)},
                       {"y", number_or_null(s.face->y)},
                       {"w", number_or_null(s.face->w)},
                       {"h", number_or_null(s.face->h)},
                       {"score", number_or_null(s.face->score)}};
    }
    scenes.push_back(std::move(entry));
  }
  return {{"cmd", "import"},
          {"data",
           {{"duration", number_or_null(ready.duration)},
            {"scenes", std::move(scenes)},
            {"sourceDims", {size.first, size.second}}}}};
}

void send_scene_data(const RootCells& c) {
  const SceneViewState& state = c.scene_view_state.read();
  const auto* ready = std::get_if<scene_view::Ready>(&state);
  if (!ready || !ready->source_size) return;
  // Either side may come up first: the state is read on each run and the controller once the state
  // is ready, so the later of the two reruns the effect.
  const auto& controller = c.transcript_controller.read();
  if (!controller) return;
  // A closed channel drops the command; there is nothing to report.
  controller->send(scene_data_command(*ready, *ready->source_size));
}

void use_playback_effects(rx::Cx& cx, const RootCells& cells) {
  cx.effect([c = cells] { pause_on_leaving_transcript(c); });
  cx.effect([c = cells] { pause_when_not_owner(c); });
  cx.effect([c = cells] { send_scene_data(c); });
}

namespace {

// The poll keeps a reference to the cells it writes: both live here, as
// long as the root.
struct PollHolder {
  PollHolder(const RootCells& c, std::function<void()> reload_drafts)
      : cells(c),
        poll(cells, workspace_revision_signal(),
             {[] { return WORKSPACE_REVISION.load(); }, [] { return current_workspace_id(); },
              [c = cells, reload_drafts = std::move(reload_drafts)] {
                // The stars, collections and drafts on screen are the old
                // workspace's: the next change would write them into the new
                // one.
                c.favorites.set(load_favorites());
                c.video_collections.set(load_collections(CollectionKind::Videos));
                c.image_collections.set(load_collections(CollectionKind::Images));
                // The function may be empty; calling an empty one would throw.
                if (reload_drafts) reload_drafts();
              }}) {}
  // Must stay declared before `poll`: members are built in this order, and the constructor of
  // `poll` takes a reference to this copy.
  RootCells cells;
  WorkspaceRevisionPoll poll;
};

}  // namespace

void use_workspace_revision_poll(rx::Cx& cx, const RootCells& cells, std::function<void()> reload_drafts) {
  auto& holder = cx.once([&] {
    auto h = std::make_shared<PollHolder>(cells, std::move(reload_drafts));
    h->poll.start();
    return h;
  });
  // The closure's own share keeps the holder alive until stop() has run.
  cx.on_unmount([h = holder] { h->poll.stop(); });
}

}  // namespace tv

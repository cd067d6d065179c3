#pragma once
// The root's playback hooks, mounted on every render in a fixed order: the
// effects that pause the library player when it stops driving the native
// player, the scene data handed to the transcript controller, and the
// workspace revision poll (whose switch branch returns the window to Today
// and re-reads the lists that belong to a workspace). Loop thread only.

#include <functional>

#include "base/json.h"
#include "reactive/runtime.h"
#include "ui/root/cell_types.h"
#include "ui/root/playback.h"
#include "ui/root/root_cells.h"

namespace tv {

// The transcript controller's "import" command for a ready analysis with
// known source dimensions: duration, one entry per scene (its start, and its
// face when it has one) and the source size. A value that is not a finite
// number is sent as null.
base::json::Json scene_data_command(const scene_view::Ready& ready, std::pair<std::uint32_t, std::uint32_t> size);

// The effect body: sends the command through `transcript_controller` once the
// analysis is ready with dimensions and the controller is up; nothing else.
void send_scene_data(const RootCells& cells);

// The three playback effects of the root.
void use_playback_effects(rx::Cx& cx, const RootCells& cells);

// The poll over the process's workspace revision and current workspace,
// started on the first render and stopped with the root. A switch re-reads
// the favourites and collections, then calls `reload_drafts` (the drafts
// hook's reload, taken from the first render).
void use_workspace_revision_poll(rx::Cx& cx, const RootCells& cells, std::function<void()> reload_drafts);

}  // namespace tv

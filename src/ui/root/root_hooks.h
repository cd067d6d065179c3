#pragma once
// The root's hooks after its cells: the shell's refreshers, the live refresh,
// the drafts, the effects on view and workspace changes, the listener of requests
// from the menu and the update checks, the sidebar's state and the root's
// stable callbacks. Called on every render, before the login gate, so the
// hook order never depends on the session.

#include "reactive/runtime.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"

namespace tv {

inline constexpr std::int64_t kWorkspaceSwitchingMs = 650;

inline constexpr std::int64_t kHomeListingPollMs = 5'000;

RootHooks use_root_hooks(rx::Cx& cx, const RootCells& cells);

// The home pane's listing, made on the blocking pool while Home shows: when
// Home is entered, after a clip was opened or closed, made or generated,
// after a workspace change, and every 5 s for changes nobody announces (a
// synced clip). A listing that finishes after a newer one began is dropped.
rx::Signal<std::shared_ptr<const std::vector<Clip>>> use_home_listing(rx::Cx& cx,
                                                                      const RootCells& cells);

// Leaving a view drops the selections made in the list panes.
void use_selection_reset(rx::Cx& cx, const RootCells& cells);
// Every workspace switch shows the switching card for 650 ms; the first
// switch's timer clears it even when a second switch came meanwhile.
void use_workspace_switch_effect(rx::Cx& cx, const RootCells& cells);

}  // namespace tv

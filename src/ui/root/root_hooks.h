#pragma once
// The root's hooks after its cells: the shell's refreshers, the live refresh,
// the drafts, the effects on view and workspace changes, the poll of requests
// from the menu and the update checks, the sidebar's state and the root's
// stable callbacks. Called on every render, before the login gate, so the
// hook order never depends on the session.

#include "reactive/runtime.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"

namespace tv {

inline constexpr std::int64_t kShellRequestPollMs = 100;
inline constexpr std::int64_t kWorkspaceSwitchingMs = 650;

RootHooks use_root_hooks(rx::Cx& cx, const RootCells& cells);

// Leaving a view drops the selections made in the list panes.
void use_selection_reset(rx::Cx& cx, const RootCells& cells);
// Every workspace switch shows the switching card for 650 ms; the first
// switch's timer clears it even when a second switch came meanwhile.
void use_workspace_switch_effect(rx::Cx& cx, const RootCells& cells);

}  // namespace tv

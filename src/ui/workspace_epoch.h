#pragma once
// The UI's view of "workspace data may have changed": components that show
// workspace data read the signal and re-render when the workspace dialog or
// the switcher bumps it. Loop thread only.

#include <cstdint>

#include "reactive/signal.h"

namespace tv {

// The global WORKSPACE_EPOCH signal.
const rx::Signal<std::uint64_t>& workspace_epoch();

// Increments WORKSPACE_EPOCH by one.
void bump_workspace_epoch();

}  // namespace tv

namespace tv {

// Mirrors the process-wide WORKSPACE_REVISION for the UI: 0 until the root
// mounts, then set by the root's workspace poll at its first run and after
// every change. Readers subscribe to redo their work after a workspace was
// switched, created, deleted or discovered; the value means nothing else.
const rx::Signal<std::uint64_t>& workspace_revision_signal();
inline const rx::Signal<std::uint64_t>& WORKSPACE_REVISION_SIGNAL = workspace_revision_signal();

}  // namespace tv

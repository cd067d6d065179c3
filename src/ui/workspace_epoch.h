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

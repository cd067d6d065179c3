#pragma once
// Page messages that only a program driven under --automation obeys: an
// end-to-end test posts them to reach what the window has no control for
// yet. A normal start ignores them, so a page script cannot use them.
//
//   {"kind": "automation_open_import"}            opens the import dialog
//   {"kind": "automation_open_repost_settings"}   opens the repost settings

#include "reactive/runtime.h"
#include "ui/root/root_cells.h"

namespace tv {

inline constexpr const char* kAutomationOpenImport = "automation_open_import";
inline constexpr const char* kAutomationOpenRepostSettings = "automation_open_repost_settings";

// Registers the receivers on every render (the hook order never changes);
// they act only when `enabled`.
void use_automation_triggers(rx::Cx& cx, const RootCells& cells, bool enabled);

}  // namespace tv

#pragma once
// The root's page scripts and their receivers: typing defaults for every text
// field, Ctrl+comma for the preferences, Ctrl+L/K/I/P for the main views
// (only when signed in at the first render), and Escape, which the page
// handles first and otherwise hands to the program's own order of closing.

#include <string_view>

#include "reactive/runtime.h"
#include "ui/root/root_cells.h"

namespace tv {

// What Escape closes in the program: the first open thing in this order.
void dispatch_escape(const RootCells& cells);

// "go-library", "go-clips", "go-imports", "go-posts": the view; anything else
// is dropped. The open video, clip and player are left as they are.
void apply_nav_message(const RootCells& cells, std::string_view message);

// Evaluates the four scripts on the first render and starts the receivers.
void use_root_page_scripts(rx::Cx& cx, const RootCells& cells);

}  // namespace tv

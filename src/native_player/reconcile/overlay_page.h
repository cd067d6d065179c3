#pragma once
// The page the overlay view loads first: the overlay page the shell sets at
// start-up, or a placeholder that shows a subtitle line.

#include <string>

namespace tv::player {

// Set once at start-up by the shell (the overlay page without data).
void set_startup_overlay_page(std::string html);
// STARTUP_OVERLAY_PAGE, or the placeholder page when never set.
std::string startup_overlay_page();
const std::string& placeholder_overlay_page();

}  // namespace tv::player

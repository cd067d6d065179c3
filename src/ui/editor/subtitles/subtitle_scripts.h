#pragma once
// The texts of the subtitle editor's page scripts as the program evaluates them.

#include <string>
#include <string_view>

namespace tv {

// The timeline's drags, seeks, pinches and playhead, with the player
// scripts' install-once head (a second copy replaces the first).
const std::string& timeline_script();
// Focuses the inline editor with this element id, caret at the end.
std::string word_focus_script(std::string_view editor_id);
// Locks the tools pane's scripted scrolling for 600 ms.
const std::string& scroll_lock_script();

}  // namespace tv

#pragma once
// What the overlay page posts while it is the editing surface reaches the
// screen that edits (the clip editor's preview) through one handler. Loop
// thread only: the window system delivers page messages there.

#include <functional>
#include <string>

namespace tv::player {

using OverlayMessageHandler = std::function<void(const std::string& json)>;

// Replaces the handler; an empty one drops later messages.
void set_overlay_message_handler(OverlayMessageHandler handler);
// Hands one message (JSON text as the page posted it) to the handler.
void deliver_overlay_message(const std::string& json);

}  // namespace tv::player

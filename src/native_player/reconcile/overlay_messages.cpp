#include "native_player/reconcile/overlay_messages.h"

#include <utility>

namespace tv::player {

namespace {
OverlayMessageHandler& installed() {
  static OverlayMessageHandler handler;
  return handler;
}
}  // namespace

void set_overlay_message_handler(OverlayMessageHandler handler) { installed() = std::move(handler); }

void deliver_overlay_message(const std::string& json) {
  // A copy: the handler may replace itself (a click that unmounts the editor).
  OverlayMessageHandler handler = installed();
  if (handler) handler(json);
}

}  // namespace tv::player

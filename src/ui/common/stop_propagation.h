#pragma once
// The one click handler every dialog card carries: a click inside the card
// must not reach the backdrop around it, which closes the dialog. Only the
// propagation stops; the default action (focus, text selection) stays.

#include "reactive/event.h"

namespace tv {

inline void stop_propagation_handler(rx::Event& e) {
  e.stop_propagation();
}

}  // namespace tv

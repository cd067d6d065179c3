#pragma once
// The muted message of an empty pane (`p.empty`), which its pane centres.
// The words sit in one inner span: `.empty` centres with flex, and text runs
// that were flex items of their own lost the spaces at their ends ("click"
// glued to a bold "Create clip").

#include <utility>

#include "reactive/element.h"

namespace tv {

template <class... Parts>
rx::El empty_note(Parts&&... parts) {
  return rx::el("p").cls("empty").child(
      rx::el("span").cls("empty-message").children(std::forward<Parts>(parts)...));
}

}  // namespace tv

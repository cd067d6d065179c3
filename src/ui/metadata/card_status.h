#pragma once
// The one-line outcome under the cover and info cards' fields; nothing while
// there is no message.

#include <string_view>

#include "reactive/reactive.h"

namespace tv {

inline rx::El card_status_line(std::string_view text) {
  if (text.empty()) return rx::El();
  return rx::el("div").cls("metadata-prompt-status metadata-info-status").text(text);
}

}  // namespace tv

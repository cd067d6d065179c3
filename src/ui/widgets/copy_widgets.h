#pragma once
// Putting text on the clipboard and renaming in place: the copy button that
// confirms with a check mark for a moment, and the page heading of an open
// video or clip (copy, rename, star, revealed on hover).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

// How long a copy button shows its check mark.
inline constexpr std::int64_t kCopiedMs = 1400;

// Writes plain text to the system clipboard. Failures are ignored.
void copy_to_clipboard(std::string_view text);

struct CopyButtonProps {
  std::string text;
  std::optional<std::string> extra_class;
  std::optional<std::string> title;  // "Copy" when none
  bool operator==(const CopyButtonProps&) const = default;
};
rx::El CopyButton(rx::Cx& cx, const CopyButtonProps& props);

struct CopyableTitleProps {
  std::string title;
  rx::Callback<void(std::string)> on_save;  // empty: no renaming
  rx::Callback<void()> on_click;            // empty: plain text
  rx::Callback<void()> on_favorite;
  std::optional<bool> is_favorite;  // none: no star
  bool operator==(const CopyableTitleProps&) const = default;
};
rx::El CopyableTitle(rx::Cx& cx, const CopyableTitleProps& props);

}  // namespace tv

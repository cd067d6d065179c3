#pragma once
// Small building blocks of the library panes: the bar that replaces a pane's
// toolbar while items are selected, the dim caption at a pane's foot, and the
// pane shown for a view that has no screen yet.

#include <cstdint>
#include <string>
#include <string_view>

#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

struct BulkActionBarProps {
  std::uint64_t count = 0;
  std::string noun;         // "clip"
  std::string noun_plural;  // "clips"
  rx::El children;          // the caller's extra controls
  rx::Callback<void()> on_clear;
  rx::Callback<void()> on_delete;
};
// Nothing while nothing is selected.
rx::El BulkActionBar(rx::Cx& cx, const BulkActionBarProps& props);

struct ChromeFooterProps {
  std::string text;
  bool pinned = false;
  bool operator==(const ChromeFooterProps&) const = default;
};
rx::El ChromeFooter(rx::Cx& cx, const ChromeFooterProps& props);

// A view without a screen yet: its title and "Coming soon.".
rx::El coming_soon_pane(std::string_view title);

}  // namespace tv

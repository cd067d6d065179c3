#pragma once
// One X account's row in the repost settings dialog: the auto-repost switch,
// the two delays, the other accounts that repost too, and Save and Discard.
// The row keeps nothing of its own: it reads its account's entry of the
// dialog's state at every render and sends every edit back as a change.

#include <memory>
#include <optional>
#include <vector>

#include "app/session.h"
#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/social/repost_services.h"
#include "ui/social/repost_state.h"

namespace tv {

struct RepostAccountRowProps {
  XAccount account;
  std::vector<XAccount> accounts;
  rx::Signal<std::optional<Session>> session;
  rx::Signal<RepostModalState> state;
  std::shared_ptr<const RepostServices> services;
  bool operator==(const RepostAccountRowProps&) const = default;
};
rx::El RepostAccountRow(rx::Cx& cx, const RepostAccountRowProps& props);

// Minutes or hours; `on_change` gets true for hours.
struct UnitDropdownProps {
  bool hours = false;
  rx::Callback<void(bool)> on_change;
  bool operator==(const UnitDropdownProps&) const = default;
};
rx::El UnitDropdown(rx::Cx& cx, const UnitDropdownProps& props);

}  // namespace tv

#pragma once
// The repost settings dialog: one row per X account of the workspace, each
// editing and saving that account's auto-repost settings. Mounted for good by
// the root; every opening loads the accounts and their settings afresh, so
// closing it (Done, the backdrop, Escape) drops edits that were not saved.

#include <memory>
#include <optional>

#include "app/session.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/social/repost_services.h"
#include "ui/social/repost_state.h"

namespace tv {

struct RepostSettingsModalProps {
  rx::Signal<bool> open;
  rx::Signal<std::optional<Session>> session;
  std::shared_ptr<const RepostServices> services = real_repost_services();
  bool operator==(const RepostSettingsModalProps&) const = default;
};
rx::El RepostSettingsModal(rx::Cx& cx, const RepostSettingsModalProps& props);

// Loads the accounts, then their settings (never both at once; the second
// request is made whatever the first gave), and sets the state from both.
rx::Task<void> load_repost_modal(std::shared_ptr<const RepostServices> services, Session session,
                                 rx::Signal<RepostModalState> state);

}  // namespace tv

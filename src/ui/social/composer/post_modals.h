#pragma once
// The two windows that show the composer outside the clip editor. Each is
// always mounted and shows nothing while its root cell is empty; the root's
// Escape handling and a click beside the card close them.

#include <optional>
#include <vector>

#include "app/session.h"
#include "app/social/drafts.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "app/social/drafts.h"
#include "app/social/scheduled_posts.h"
#include "ui/social/composer/composer_state.h"

namespace tv {

struct NewPostModalProps {
  rx::Signal<std::optional<Session>> session;
  rx::Signal<bool> new_post_open;
  rx::Signal<std::optional<DraftToOpen>> draft_to_open;
  rx::Signal<ScheduledCounts> counts;
  rx::Signal<std::vector<Draft>> drafts;
  std::shared_ptr<const ComposerServices> services = real_composer_services();
  rx::Handle counts_owner = {};
  bool operator==(const NewPostModalProps&) const = default;
};
rx::El NewPostModal(rx::Cx& cx, const NewPostModalProps& props);

struct EditPostModalProps {
  rx::Signal<std::optional<Session>> session;
  rx::Signal<std::optional<ScheduledPostEdit>> edit_target;
  rx::Signal<ScheduledCounts> counts;
  std::shared_ptr<const ComposerServices> services = real_composer_services();
  rx::Handle counts_owner = {};
  bool operator==(const EditPostModalProps&) const = default;
};
rx::El EditPostModal(rx::Cx& cx, const EditPostModalProps& props);

// A saved draft replaces the entry with its id in place, else goes first.
void upsert_draft(std::vector<Draft>& drafts, Draft saved);

}  // namespace tv

#pragma once
// The Posts page: "+ New post" and the saved drafts. The root owns every
// signal the page works on; the page asks the root for the new-post modal by
// setting `show_new_post`, with the draft to open (none for an empty post).
//
// A draft's row leaves the page only once the backend has deleted it: a
// refused or failed delete keeps the row and shows the reason until the next
// delete, so a failure never looks like success.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/root/cell_types.h"
#include "app/social/drafts.h"

namespace tv {

struct PostsServices {
  // Blocking: deletes the draft on the backend and from the drafts cache.
  std::function<base::Status(const Session&, const std::string& id)> delete_draft;
};
std::shared_ptr<const PostsServices> real_posts_services();

struct PostsViewProps {
  rx::Signal<std::optional<Session>> session;
  rx::Signal<std::vector<Draft>> drafts;
  rx::Signal<std::optional<DraftToOpen>> new_post_draft;
  rx::Signal<bool> show_new_post;
  std::shared_ptr<const PostsServices> services = real_posts_services();
  bool operator==(const PostsViewProps&) const = default;
};
rx::El PostsView(rx::Cx& cx, const PostsViewProps& props);

}  // namespace tv

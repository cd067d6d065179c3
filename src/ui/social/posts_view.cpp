/*
 * Builds the Posts page and connects its buttons to signals owned by the caller. Opening a draft
 * or starting a new post writes the draft signal and then the flag that shows the modal; deleting
 * runs the service call on the blocking pool and edits the drafts list once it succeeds. The error
 * text is the one signal the page creates for itself.
 */
#include "ui/social/posts_view.h"

#include <algorithm>
#include <utility>

#include "app/social/drafts.h"
#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/social/composer/drafts_panel.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

std::shared_ptr<const PostsServices> real_posts_services() {
  // Built once, so props made with the default share one pointer and their comparison sees no
  // change in the services.
  static const auto services = std::make_shared<const PostsServices>(
      PostsServices{[](const Session& session, const std::string& id) { return delete_draft(session, id); }});
  return services;
}

namespace {

// Ends with the page: a job still running then finishes on its own, but the
// page it would have updated is gone.
rx::Task<void> delete_draft_task(std::shared_ptr<const PostsServices> services, Session session,
                                 std::string id, rx::Signal<std::vector<Draft>> drafts,
                                 rx::Signal<std::optional<std::string>> error) {
  // The job holds its own copies of the services, session and id, since it may still run after
  // this task has ended with the page.
  auto job = rx::run_blocking([services, session, id] { return services->delete_draft(session, id); });
  auto joined = co_await job;
  if (!joined.ok()) {
    error.set("join error: " + joined.error().message);
    co_return;
  }
  if (!joined.value().ok()) {
    error.set(joined.value().error().message());
    co_return;
  }
  // The list is taken anew after the wait, so other drafts added or removed meanwhile stay as they
  // are. Each entry with this id goes; finding none is fine.
  std::erase_if(*drafts.write(), [&](const Draft& d) { return d.id == id; });
}

}  // namespace

El PostsView(rx::Cx& cx, const PostsViewProps& p) {
  rx::Signal<std::optional<std::string>> error = cx.signal<std::optional<std::string>>();
  const rx::Handle self = cx.handle();

  auto on_open = cx.callback<void(DraftToOpen)>(
      [draft = p.new_post_draft, show = p.show_new_post](DraftToOpen seed) {
        // Draft first: the modal must find it set when the flag turns true.
        draft.set(std::move(seed));
        show.set(true);
      });
  auto on_delete = cx.callback<void(std::string)>(
      [self, p, error](std::string id) {
        const auto session = p.session.peek();
        if (!session) return;
        error.set(std::nullopt);
        self.spawn(delete_draft_task(p.services, *session, std::move(id), p.drafts, error));
      });

  const auto& shown_error = error.read();
  // Headed like Upcoming, so that a page reached from Today's "New post"
  // says where the user is.
  return el("div").cls("scenes-pane").children(
      el("div").cls("page-header").children(
          el("span").cls("page-header-title").text("Posts"),
          el("div").cls("page-header-actions posts-pane-head").child(
              el("button").cls("primary posts-new-post-cta").text("+ New post").on(
                  "click",
                  [draft = p.new_post_draft, show = p.show_new_post](Event&) {
                    // Clears a draft left from an earlier Open, so the new post starts empty.
                    draft.set(std::nullopt);
                    show.set(true);
                  }))),
      el("div").cls("posts-pane").children(
          shown_error ? el("div").cls("posts-status-err").text(*shown_error) : El(),
          rx::component(DraftsPanel, DraftsPanelProps{p.drafts, on_open, on_delete}, "DraftsPanel")));
}

}  // namespace tv

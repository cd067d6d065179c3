/*
 * Builds one card of the queue list from a post, its decided media and the page's shared signals.
 * Rendering only reads state; each click handler either sets the edit target, opens the published
 * link, or marks the post's id busy and spawns a task on the page. That task later clears the
 * mark, so the busy sets are what link a button's label and disabled state to work in flight.
 */
#include "ui/schedule/scheduled_row.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "app/social/post_time.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/social/composer/composer_preview.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

QueueChanged queue_changed(const ScheduledRowContext& ctx) {
  return QueueChanged{ctx.reload, ctx.session, ctx.counts, ctx.page};
}

// Peeks the session, because a click handler needs the current value and no subscription. The id
// is marked before the task is spawned, so the card is already busy when the work starts;
// cancel_scheduled_entry takes the mark away again. Signed out, nothing is marked, since no task
// would follow to clear it.
void cancel_post_action(const ScheduledRowContext& ctx, const std::string& id) {
  const auto session = ctx.session.peek();
  if (!session) return;
  ctx.cancelling.write()->insert(id);
  ctx.page.spawn(cancel_scheduled_entry(ctx.services, *session, id, ctx.cancelling, queue_changed(ctx)));
}

void retry_post_action(const ScheduledRowContext& ctx, const ScheduledPost& post) {
  const auto session = ctx.session.peek();
  if (!session) return;
  ctx.retrying.write()->insert(post.id);
  ctx.page.spawn(retry_scheduled_post(ctx.services, *session, post, ctx.retrying, queue_changed(ctx)));
}

El action_button(const char* cls, const char* label, bool disabled, std::function<void()> act) {
  return el("button").cls(cls).flag("disabled", disabled).text(label).on("click", [act = std::move(act)](Event&) {
    act();
  });
}

El action_row(const ScheduledRowContext& ctx, const ScheduledPost& post) {
  const bool cancelling = ctx.cancelling.read().contains(post.id);
  const bool retrying = ctx.retrying.read().contains(post.id);
  // The handlers hold copies of the context and the post: they run on a later click, when the
  // references passed to this render may be gone.
  auto edit = [ctx, post] { ctx.edit_target.set(post_edit_target(post)); };
  auto cancel = [ctx, id = post.id] { cancel_post_action(ctx, id); };
  if (is_scheduled_status(post.status)) {
    return el("div").cls("sched-actions").children(
        action_button("ghost", "Edit", cancelling, edit),
        action_button("ghost sched-cancel", cancelling ? "Canceling…" : "Cancel", cancelling, cancel));
  }
  if (is_failed_status(post.status)) {
    // Either mark locks all three buttons, so a retry cannot overlap a delete of the same entry
    // from this card. With only `retrying` set, the middle label reads "Retrying…" while the last
    // one still reads "Delete".
    const bool busy = cancelling || retrying;
    return el("div").cls("sched-actions").children(
        action_button("ghost", "Edit", busy, edit),
        action_button("primary", retrying ? "Retrying…" : "Retry now", busy,
                      [ctx, post] { retry_post_action(ctx, post); }),
        action_button("ghost danger", cancelling ? "Deleting…" : "Delete", busy, cancel));
  }
  // Any other status offers no actions.
  return El();
}

// Only a web address becomes a link, and it opens in the browser.
El posted_link(const std::optional<std::string>& url) {
  if (!url || !is_web_address(*url)) return El();
  return el("a").cls("sched-link").attr("href", *url).text("View on X").on(
      "click",
      [url = *url](Event&) {
        auto st = desktop::platform().open_url(url);
        if (!st.ok()) base::diag("scheduled", "open post failed: {}", st.error().chain());
      },
      rx::kPreventDefault);
}

}  // namespace

ScheduledPostEdit post_edit_target(const ScheduledPost& post) {
  ScheduledPostEdit e;
  e.post_id = post.id;
  e.text = post.text;
  e.scheduled_at = post.scheduled_at;
  e.x_account_id = post.x_account_id;
  e.image_keys = post.image_keys.value_or(std::vector<std::string>{});
  e.video_key = post.video_key;
  // A source needs both ids; with only one of them the edit opens without a clip reference.
  if (post.source_video_uuid && post.source_clip_uuid)
    e.source = PostSource{*post.source_video_uuid, *post.source_clip_uuid};
  return e;
}

std::string status_class(const std::string& status) {
  // "failed" gives "sched-failed"; "Failed", "in progress" and an empty status all give
  // "sched-other", so a status can never add a second class.
  const bool plain = !status.empty() && std::all_of(status.begin(), status.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  return plain ? "sched-" + status : "sched-other";
}

El scheduled_post_row(const ScheduledRowContext& ctx, const ScheduledPost& post, const PostMedia& media) {
  El card = el("div").cls("sched-card").children(
      el("div").cls("sched-card-head").children(
          el("span").cls("sched-badge " + status_class(post.status)).text(post.status),
          el("span").cls("sched-when").text(format_post_time(post.scheduled_at))),
      scheduled_account_row(ctx.accounts, post.x_account_id),
      el("div").cls("sched-text").text(post.text),
      scheduled_post_media(media, ctx.session, ctx.services),
      posted_link(post.posted_url),
      post.error ? el("div").cls("posts-status-err").text(*post.error) : El(),
      action_row(ctx, post));
  // Keyed by post id rather than by position, so the card's identity follows its post when entries
  // before it disappear.
  return std::move(card).key(post.id);
}

}  // namespace tv

/*
 * Renders the queue page and decides when its list is fetched again. Two effects drive it: one
 * watches the edit target and bumps `reload` when editing ends, the other reads `reload` and the
 * session and spawns a load. The load writes the accounts and list signals, which the render reads
 * to draw a message or a windowed list of cards. The Refresh button and successful cancels or
 * retries feed the same `reload` signal, so loading has a single entry point.
 */
#include "ui/schedule/scheduled_view.h"

#include <utility>

#include "base/unicode.h"
#include "reactive/reactive.h"
#include "reactive/window_list.h"
#include "ui/schedule/page_loads.h"
#include "ui/schedule/scheduled_row.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

El schedule_signed_out_card() {
  return el("div").cls("posts-pane").children(el("div").cls("posts-card").children(
      el("h2").cls("posts-title").text("Scheduled"),
      el("div").cls("posts-empty").text("Log in first — use the Log in button at the bottom of the sidebar.")));
}

// No drafts, no strip. A click on any row opens the posts view; it does not select that draft.
El drafts_strip(const std::vector<Draft>& drafts, rx::Signal<AppView> view) {
  if (drafts.empty()) return El();
  El list = el("ul").cls("sched-drafts-list");
  for (std::size_t i = 0; i < drafts.size() && i < kStripDrafts; ++i) {
    list.child(el("li")
                   .cls("sched-drafts-row")
                   .key(drafts[i].id)
                   .children(el("span").cls("sched-drafts-text").text(strip_preview(drafts[i].text)))
                   .on("click", [view](Event&) { view.set(view::kPosts); }));
  }
  return el("div").cls("sched-drafts-strip").children(el("div").cls("sched-drafts-title").text("Drafts"),
                                                      std::move(list));
}

// Only the cards in view and a screen on each side are in the page. A card
// is made when it enters the window, from the state as it is then: the page
// renders before its list, so the list never outlives the posts it counts.
El list_body(rx::Signal<UpcomingState> state, const ScheduledRowContext& ctx) {
  // This read subscribes the page, so a finished or failed load renders it again.
  const UpcomingState& now = state.read();
  if (std::holds_alternative<load::Loading>(now))
    return el("div").cls("posts-loading").text("Loading scheduled posts…");
  if (const auto* failed = std::get_if<load::Failed>(&now))
    return el("div").cls("posts-status-err").text(failed->message);
  const auto& loaded = std::get<UpcomingPosts>(now);
  if (loaded.posts.empty())
    return el("div").cls("posts-empty").text("Nothing scheduled yet. Choose Schedule in a new post to queue one.");
  // The card function outlives this call, since the window asks for cards as they scroll in. It
  // therefore owns its context, shared by pointer so that the accounts are not copied for each
  // card.
  auto card = [state, ctx = std::make_shared<const ScheduledRowContext>(ctx)](std::size_t i) {
    // Peeked, so making a card adds no subscription. The state may have changed since the list was
    // built, hence the check of both its kind and the index.
    const auto* loaded = std::get_if<UpcomingPosts>(&state.peek());
    if (!loaded || i >= loaded->posts.size()) return El();
    // Static, so the fallback can be bound by reference like a stored entry.
    static const PostMedia kNone;
    return scheduled_post_row(*ctx, loaded->posts[i], i < loaded->media.size() ? loaded->media[i] : kNone);
  };
  return rx::window_list(el("div").cls("sched-list"), loaded.posts.size(), std::move(card));
}

}  // namespace

std::string strip_preview(const std::string& text) {
  // Counts characters, not bytes, so a cut never splits one. A text of 160 characters comes back
  // whole; one of 161 becomes its first 160 plus the ellipsis.
  if (base::text::count_chars(text) <= kStripPreviewChars) return text;
  return std::string(base::text::take_chars(text, kStripPreviewChars)) + "…";
}

El ScheduledView(rx::Cx& cx, const ScheduledViewProps& p) {
  auto list_state = cx.signal<UpcomingState>(load::Loading{});
  auto accounts = cx.signal<std::vector<XAccount>>();
  auto reload = cx.signal<std::uint64_t>(0);
  auto cancelling = cx.signal<std::set<std::string>>();
  auto retrying = cx.signal<std::set<std::string>>();
  auto was_editing = cx.signal<bool>(false);
  const rx::Handle self = cx.handle();

  // The edit modal closing (the root clears the target) reloads and recounts.
  cx.effect([self, p, was_editing, reload] {
    const bool editing = p.edit_target.read().has_value();
    // Reacts only to the step from editing to not editing. On mount both values are false, so
    // nothing is added to the first load; opening the modal stores true, and closing it then finds
    // true and reloads.
    if (!editing && was_editing.peek()) {
      reload.set(reload.peek() + 1);
      refresh_scheduled_counts(self, p.session.peek(), p.counts, p.services);
    }
    was_editing.set(editing);
  });
  cx.effect([self, p, reload, list_state, accounts] {
    // The value is not used: reading it subscribes this effect, so each bump starts a load.
    // Reading the session below does the same for signing in or switching sessions.
    reload.read();
    const auto& session = p.session.read();
    if (!session) return;
    list_state.set(load::Loading{});
    // Taking the number here makes this load the latest, so one still in flight will drop its
    // result.
    self.spawn(load_upcoming_posts(p.services, *session, accounts, list_state, PageLoads::start()));
  });

  // Signals and effects are all set up above this return, so signing in or out does not change
  // which of them the component creates.
  if (!p.session.read()) return schedule_signed_out_card();
  const ScheduledRowContext ctx{accounts.read(), cancelling, retrying, p.session, p.edit_target,
                                p.counts,        reload,     self,     p.services};
  return el("div").cls("scenes-pane").children(
      el("div").cls("page-header").children(
          el("span").cls("page-header-title").text("Upcoming"),
          el("div").cls("page-header-actions").children(
              el("button").cls("tb-btn").text("Refresh").on("click",
                                                           [reload](Event&) { reload.set(reload.peek() + 1); }),
              el("button").cls("tb-btn primary").text("New post").on("click", [v = p.view](Event&) {
                v.set(view::kPosts);
              }))),
      el("div").cls("posts-pane").children(el("div").cls("posts-card").children(
          drafts_strip(p.drafts.read(), p.view), list_body(list_state, ctx))));
}

}  // namespace tv

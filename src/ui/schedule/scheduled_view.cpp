#include "ui/schedule/scheduled_view.h"

#include <utility>

#include "base/unicode.h"
#include "reactive/reactive.h"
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

El list_body(const UpcomingState& state, const ScheduledRowContext& ctx) {
  if (std::holds_alternative<load::Loading>(state))
    return el("div").cls("posts-loading").text("Loading scheduled posts…");
  if (const auto* failed = std::get_if<load::Failed>(&state))
    return el("div").cls("posts-status-err").text(failed->message);
  const auto& loaded = std::get<UpcomingPosts>(state);
  if (loaded.posts.empty())
    return el("div").cls("posts-empty").text("Nothing scheduled yet. Choose Schedule in a new post to queue one.");
  El list = el("div").cls("sched-list");
  for (std::size_t i = 0; i < loaded.posts.size(); ++i) {
    const PostMedia none;
    list.child(scheduled_post_row(ctx, loaded.posts[i], i < loaded.media.size() ? loaded.media[i] : none));
  }
  return list;
}

}  // namespace

std::string strip_preview(const std::string& text) {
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
    if (!editing && was_editing.peek()) {
      reload.set(reload.peek() + 1);
      refresh_scheduled_counts(self, p.session.peek(), p.counts, p.services);
    }
    was_editing.set(editing);
  });
  cx.effect([self, p, reload, list_state, accounts] {
    reload.read();
    const auto& session = p.session.read();
    if (!session) return;
    list_state.set(load::Loading{});
    self.spawn(load_upcoming_posts(p.services, *session, accounts, list_state, PageLoads::start()));
  });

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
          drafts_strip(p.drafts.read(), p.view), list_body(list_state.read(), ctx))));
}

}  // namespace tv

/*
 * Builds the Today page from signals that background tasks fill in. Mounting starts one task that
 * draws clip suggestions and one that wakes the page each minute; a change of session starts a
 * load of accounts and queued posts, whose results land in the cells of PageCells. The render
 * reads those signals, filters the queue for the current day and turns posts, clips, ideas and
 * drafts into cards. A load publishes its results only while its number is still the latest.
 * Clicks write signals from the props, and opening a clip also hands the player its range and
 * video.
 */
#include "ui/social/today/today_view.h"

#include <map>
#include <set>

#include <fmt/format.h>

#include "app/social/today_dates.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/ellipsize.h"
#include "base/unicode.h"
#include "reactive/async/blocking.h"
#include "reactive/async/first_paint.h"
#include "reactive/async/sleep.h"
#include "reactive/reactive.h"
#include "ui/home/home_clip_card.h"
#include "ui/schedule/accounts_and_queue.h"
#include "ui/schedule/media_cards.h"
#include "ui/schedule/page_loads.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

constexpr std::size_t kDraftCards = 4;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::size_t kClipTextChars = 80;
constexpr std::size_t kIdeaTextChars = 200;
constexpr std::size_t kDraftTextChars = 220;

const rx::SharedText& sun_svg() {
  static const rx::SharedText svg = rx::share_text(
      R"(<svg width="11" height="11" viewBox="0 0 24 24" aria-hidden="true"><circle cx="12" cy="12" r="6" fill="currentColor"/></svg>)");
  return svg;
}
const rx::SharedText& moon_svg() {
  static const rx::SharedText svg = rx::share_text(
      R"(<svg width="11" height="11" viewBox="0 0 24 24" aria-hidden="true"><path d="M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/></svg>)");
  return svg;
}

// Held in an optional by the page: no value means the listing is still running, while empty
// vectors mean there was nothing to suggest.
struct Suggestions {
  std::vector<Clip> clips;
  std::vector<Clip> ideas;
  bool operator==(const Suggestions&) const = default;
};

// Picks the clips first and the ideas from what is left, matched by uuid, so no clip appears in
// both sections. If the first pick takes every clip, `ideas` comes out empty.
Suggestions draw_suggestions(const std::vector<Clip>& all) {
  Suggestions out;
  out.clips = pick_three_shuffled(all);
  std::set<std::string> taken;
  for (const Clip& c : out.clips) taken.insert(c.uuid);
  std::vector<Clip> rest;
  for (const Clip& c : all)
    if (!taken.contains(c.uuid)) rest.push_back(c);
  out.ideas = pick_three_shuffled(rest);
  return out;
}

// The queue as last loaded, with the media decided for the posts due today.
struct TodayPosts {
  std::vector<ScheduledPost> posts;
  std::map<std::string, PostMedia> media;  // by post id
  bool operator==(const TodayPosts&) const = default;
};

// Passed by value into the effect and the load task; the copies write to the same signals the
// render reads.
struct PageCells {
  rx::Signal<TodayPosts> scheduled;
  rx::Signal<bool> loading;
  rx::Signal<std::optional<std::string>> load_error;
  rx::Signal<std::vector<XAccount>> accounts;
};

// Listing and drawing both run in the blocking job, which holds its own reference to the services.
rx::Task<void> list_suggestions(std::shared_ptr<const TodayServices> services,
                                rx::Signal<std::optional<Suggestions>> suggestions) {
  auto job = rx::run_blocking([services] { return draw_suggestions(services->ready_clips()); });
  auto joined = co_await job;
  // A failed job still sets a value, an empty one, so the sections show their empty notes instead
  // of staying at "Loading…".
  suggestions.set(joined.ok() ? std::move(joined.value()) : Suggestions{});
}

rx::Task<void> load_today_posts(std::shared_ptr<const TodayServices> services, Session session, PageCells cells,
                                std::uint64_t number) {
  // The screen shows "Loading…" until the reply: the requests would only
  // compete with drawing it.
  co_await rx::first_paint();
  // The session may have changed during the wait, starting a newer load; stopping here spares the
  // requests of the old one.
  if (!PageLoads::is_latest(number)) co_return;
  // The day is fixed once for the whole load. The render works out its own, so after midnight a
  // post can be due without an entry in `media`; its card then falls back to a default PostMedia.
  const std::string key = today_key();
  auto reading = read_accounts_and_queue<TodayPosts>(
      [services, session] {
        auto fetched = services->schedule->fetch_accounts(session);
        // Only a successful reply reaches the cache, so a failed fetch leaves the accounts stored
        // earlier in place.
        if (fetched) services->write_accounts(*fetched);
        return fetched;
      },
      [services, session, key]() -> base::Result<TodayPosts> {
        auto fetched = services->schedule->fetch_posts(session);
        if (!fetched) return fetched.error();
        TodayPosts out;
        out.posts = std::move(*fetched);
        std::vector<ScheduledPost> due;
        for (const ScheduledPost& p : out.posts)
          if (is_due_on(p.status, p.scheduled_at, key)) due.push_back(p);
        const std::vector<PostMedia> media = services->schedule->decide_media(due);
        // Results are paired with posts by position, then stored by post id. The double bound
        // covers a reply shorter than `due`: the posts beyond it get no entry.
        for (std::size_t i = 0; i < due.size() && i < media.size(); ++i) out.media[due[i].id] = media[i];
        return out;
      });
  auto read = co_await reading;
  // Checked again because a newer load may have begun while the requests ran; an outdated reply
  // must not overwrite its cells or end its loading state.
  if (!PageLoads::is_latest(number)) co_return;
  // Accounts and posts succeed or fail separately. Without new accounts, the ones already shown,
  // at first those from the cache, stay.
  if (read.accounts) cells.accounts.set(std::move(*read.accounts));
  if (read.posts)
    cells.scheduled.set(std::move(*read.posts));
  else
    cells.load_error.set(read.posts.error().chain());
  // Cleared last, once the posts or the error are in place, because the render shows "Loading…"
  // ahead of either.
  cells.loading.set(false);
}

// Does nothing at all when the video's uuid resolves to no path. Otherwise the player gets the
// click mark, the range and the video before `open_clip` is set. `touch` is true from the
// suggested clips and false from the ideas, which therefore don't move the clip up the lists.
void open_from_card(const TodayServices& services, const TodayViewProps& p, const Clip& clip, bool touch) {
  auto path = services.resolve(clip.video_uuid);
  if (!path) return;
  PlayerRequests& player = player_requests();
  player.mark_open_click();
  if (touch) services.touch(clip.video_uuid, clip.uuid);
  player.set_desired_range(clip.start_ms, clip.end_ms);
  player.set_desired_video(*path);
  p.open_clip.set(OpenClip{*path, clip});
}

El clip_art(const Clip& c) {
  // Each id is encoded on its own, so the slash between them remains the path separator.
  const std::string style = fmt::format("background-image: url('/clip-covers/{}/{}');",
                                        base::percent_encode(c.video_uuid), base::percent_encode(c.uuid));
  return el("div").cls("today-card-art today-card-art-clip").style(style).child(
      el("span").cls("today-card-play").text("▶"));
}

El clock_pill(const WorldClock& c) {
  El pill = el("div").cls(c.is_day ? "today-time-pill is-day" : "today-time-pill is-night").children(
      el("span").cls("today-time-glyph").inner_html(c.is_day ? sun_svg() : moon_svg()),
      el("span").cls("today-time-city").text(c.name), el("span").cls("today-time-value").text(c.time));
  // A positive shift needs its plus sign written out, a negative one brings its own: 1 gives "(Day
  // +1)", -1 gives "(Day -1)". A city on the same day gets no suffix.
  if (c.day_shift != 0)
    pill.child(el("span").cls("today-time-dayoff").text(
        c.day_shift > 0 ? fmt::format("(Day +{})", c.day_shift) : fmt::format("(Day {})", c.day_shift)));
  return pill;
}

El section(const char* title_cls, const char* title, El link, El content) {
  return el("section").cls("today-section").children(
      el("div").cls("today-section-head").children(el("h2").cls(title_cls).text(title), std::move(link)),
      std::move(content));
}

El link_button(const char* text, rx::Signal<AppView> view, AppView to) {
  return el("button").cls("tb-btn ghost today-link-btn").text(text).on("click", [view, to](Event&) { view.set(to); });
}

El note(const char* text) {
  return el("p").cls("today-empty-note").text(text);
}

// Wakes the page at each turn of the minute on the clock, so that the
// clocks, the date and today's posts read the time of now rather than that
// of the page's first render. The wait is measured afresh each turn: a clock
// that jumps (a suspend, a time change) is caught up with at the next turn.
rx::Task<void> tick_each_minute(rx::Signal<std::uint64_t> minutes) {
  for (;;) {
    const std::int64_t now = base::clock().now_unix_ms();
    // Milliseconds since the last full minute. Adding a minute and taking the remainder again
    // keeps the value in 0 to 59,999 even for a time before 1970. At 45,000 into the minute the
    // wait is 15,000; exactly on the minute it is a full 60,000, never zero, so the loop can't
    // spin.
    const std::int64_t into = ((now % kMinuteMs) + kMinuteMs) % kMinuteMs;
    co_await rx::sleep_ms(kMinuteMs - into);
    minutes.set(minutes.peek() + 1);
  }
}

}  // namespace

std::shared_ptr<const TodayServices> real_today_services() {
  static const auto services = std::make_shared<const TodayServices>();
  return services;
}

// Works byte by byte and keeps the case: "in progress" becomes "in-progress", and a character of
// two UTF-8 bytes becomes two dashes. An empty status gives an empty token.
std::string class_token(std::string_view status) {
  std::string out(status);
  for (char& c : out) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!keep) c = '-';
  }
  return out;
}

El TodayView(rx::Cx& cx, const TodayViewProps& p) {
  const auto& services = p.services;
  // `loading` starts true so that the first render doesn't claim that nothing is scheduled. The
  // accounts start from the cache, so account rows have something to show before the reply.
  const PageCells cells{cx.signal<TodayPosts>(), cx.signal<bool>(true),
                        cx.signal<std::optional<std::string>>(),
                        cx.signal<std::vector<XAccount>>([&] { return services->read_accounts(); })};
  rx::Signal<std::optional<Suggestions>> suggestions = cx.signal<std::optional<Suggestions>>();
  const rx::Handle self = cx.handle();

  // Reading the session inside the effect makes it run again when the session changes. Without a
  // session the queue is emptied and loading ends; with one, the old error is cleared and a newly
  // numbered load starts, which makes earlier loads drop their results.
  cx.effect([self, session = p.session, services, cells] {
    std::optional<Session> current = session.read();
    if (!current) {
      cells.scheduled.set(TodayPosts{});
      cells.loading.set(false);
      return;
    }
    cells.loading.set(true);
    cells.load_error.set(std::nullopt);
    self.spawn(load_today_posts(services, std::move(*current), cells, PageLoads::start()));
  });
  const rx::Signal<std::uint64_t> minutes = cx.signal<std::uint64_t>(0);
  // The page renders again at least every minute; outside `once`, each render would start another
  // minute loop and draw new suggestions.
  cx.once([&] {
    cx.spawn(list_suggestions(services, suggestions));
    cx.spawn(tick_each_minute(minutes));
    return true;
  });
  // The value isn't used: the read subscribes this render to the minute signal. Without it the
  // clocks and the date would stand still.
  minutes.read();

  auto on_open = cx.callback<void(Clip, bool)>(
      [services, p](Clip clip, bool touch) { open_from_card(*services, p, clip, touch); });

  // Worked out anew on each render, so at midnight the filter below moves to the new day's posts
  // using the queue already loaded, without a new request.
  const std::string key = today_key();
  std::vector<El> clocks;
  for (const WorldClock& c : world_clocks()) clocks.push_back(clock_pill(c));

  El header = el("div").cls("page-header").children(
      el("div").cls("page-header-title-cluster").children(
          el("span").cls("page-header-title").text("Today"),
          el("span").cls("page-header-date").text(today_date_line(key)),
          el("div").cls("today-time-row").children_list(std::move(clocks))),
      el("div").cls("page-header-actions").children(
          el("button").cls("tb-btn primary today-new-btn").text("New post").on("click", [view = p.view](Event&) {
            view.set(view::kPosts);
          }),
          el("button")
              .cls("tb-btn today-import-btn")
              .attr("title", "Import new videos / audio / images")
              .text("Import new content")
              .on("click", [import_open = p.import_open](Event&) { import_open.set(true); })));

  // Scheduled for today.
  const TodayPosts& loaded = cells.scheduled.read();
  const std::vector<XAccount>& accounts = cells.accounts.read();
  std::vector<El> post_cards;
  for (const ScheduledPost& post : loaded.posts) {
    if (!is_due_on(post.status, post.scheduled_at, key)) continue;
    auto media = loaded.media.find(post.id);
    El card = el("div").cls("today-post-card").key(post.id).child(el("div").cls("today-post-head").children(
        scheduled_account_row(accounts, post.x_account_id),
        el("div").cls("today-post-meta").children(
            el("span").cls("today-card-badge today-card-badge-" + class_token(post.status)).text(post.status),
            el("span").cls("today-post-time").text(local_time_of_day(post.scheduled_at)))));
    // Trimming only decides whether there is text to show; the text itself is shown as written.
    if (!base::text::trim(post.text).empty()) card.child(el("div").cls("today-post-text").text(post.text));
    card.child(el("div").cls("today-post-media").child(scheduled_post_media(
        media != loaded.media.end() ? media->second : PostMedia{}, p.session, services->schedule)));
    post_cards.push_back(std::move(card));
  }
  El scheduled_content;
  // The order matters: a reload keeps the previous posts in the cell, and so does a failed one, so
  // loading and error must be tested before the cards.
  if (cells.loading.read())
    scheduled_content = note("Loading…");
  else if (const auto& error = cells.load_error.read())
    scheduled_content = el("p").cls("today-empty-note today-err").text("Couldn't load scheduled posts: " + *error);
  else if (post_cards.empty())
    scheduled_content = note("Nothing scheduled for today. Click New post to compose one.");
  else
    scheduled_content = el("div").cls("today-post-grid").children_list(std::move(post_cards));
  // Asked of the posts again because `post_cards` may have been moved from above. The link thus
  // also stays during a reload while earlier posts are due today.
  const bool any_today = std::any_of(loaded.posts.begin(), loaded.posts.end(), [&](const ScheduledPost& post) {
    return is_due_on(post.status, post.scheduled_at, key);
  });

  // Suggested clips and ideas, once the listing has arrived.
  const std::optional<Suggestions>& drawn = suggestions.read();
  El clips_content;
  El ideas_content;
  if (!drawn) {
    clips_content = note("Loading…");
    ideas_content = note("Loading…");
  } else {
    if (drawn->clips.empty()) {
      clips_content = note("No clips yet — open a video from the Library and create one.");
    } else {
      std::vector<El> cards;
      for (const Clip& c : drawn->clips) {
        // A title is shown whole; only the clip's text, used when there is no title, is shortened.
        const std::string text = c.title ? *c.title : base::text::ellipsize(c.text, kClipTextChars);
        cards.push_back(el("div").cls("today-card today-card-clip").key(c.uuid)
                            .on("click", [on_open, c](Event&) { on_open(c, true); })
                            .children(clip_art(c), el("div").cls("today-card-body").child(
                                                       el("p").cls("today-card-text").text(text))));
      }
      clips_content = el("div").cls("today-card-grid").children_list(std::move(cards));
    }
    if (drawn->ideas.empty()) {
      ideas_content = note("Create a few more clips to see post suggestions here.");
    } else {
      std::vector<El> cards;
      for (std::size_t i = 0; i < drawn->ideas.size(); ++i) {
        const Clip& c = drawn->ideas[i];
        // Deals the accounts out in turn: with two accounts, three ideas get the first, the second
        // and the first again. The empty check also prevents a remainder by zero. The account is
        // only for display, as the click passes on just the clip.
        const std::string account_id = accounts.empty() ? std::string() : accounts[i % accounts.size()].id;
        El card = el("div").cls("today-post-card today-suggested-post").key("sp-" + c.uuid)
                      .on("click", [on_open, c](Event&) { on_open(c, false); })
                      .child(el("div").cls("today-post-head").children(
                          scheduled_account_row(accounts, account_id),
                          el("span").cls("today-card-badge today-card-badge-draft").text("Idea")));
        // A blank title counts as none and gives way to the text; when both are blank the card has
        // only its head and its art.
        if (c.title && !base::text::trim(*c.title).empty())
          card.child(el("div").cls("today-post-text").text(*c.title));
        else if (!base::text::trim(c.text).empty())
          card.child(el("div").cls("today-post-text").text(base::text::ellipsize(c.text, kIdeaTextChars)));
        card.child(el("div").cls("today-post-media").child(clip_art(c)));
        cards.push_back(std::move(card));
      }
      ideas_content = el("div").cls("today-post-grid").children_list(std::move(cards));
    }
  }

  // Drafts.
  const std::vector<Draft>& drafts = p.drafts.read();
  El drafts_content;
  if (drafts.empty()) {
    drafts_content = note("No drafts yet. Click New post to start one.");
  } else {
    std::vector<El> cards;
    for (std::size_t i = 0; i < drafts.size() && i < kDraftCards; ++i) {
      const Draft& d = drafts[i];
      cards.push_back(el("div").cls("today-card today-card-draft").key(d.id)
                          .on("click",
                              [d, to_open = p.draft_to_open, show = p.new_post_open](Event&) {
                                // The draft is put in place before the flag is raised, so whatever
                                // reacts to the flag finds the draft to open.
                                to_open.set(DraftToOpen{d.id, d.x_account_id, d.text, d.image_keys});
                                show.set(true);
                              })
                          .children(el("div").cls("today-card-art today-card-art-draft").child(
                                        el("span").cls("today-card-badge today-card-badge-draft").text("draft")),
                                    el("div").cls("today-card-body").child(el("p").cls("today-card-text").text(
                                        base::text::ellipsize(d.text, kDraftTextChars)))));
    }
    drafts_content = el("div").cls("today-card-grid").children_list(std::move(cards));
  }

  // An empty El takes the link's place where there is nothing more to see. The links for scheduled
  // posts and for drafts both lead to the upcoming view.
  return el("div").cls("scenes-pane today-pane").children(
      std::move(header),
      section("today-section-title today-tint-scheduled", "Scheduled for today",
              any_today ? link_button("See upcoming →", p.view, view::kUpcoming) : El(), std::move(scheduled_content)),
      section("today-section-title today-tint-clips", "Suggested clips", link_button("See all clips →", p.view, view::kClips),
              std::move(clips_content)),
      section("today-section-title today-tint-scheduled", "Suggested posts", El(), std::move(ideas_content)),
      section("today-section-title today-tint-drafts", "Continue your draft",
              drafts.empty() ? El() : link_button("See all drafts →", p.view, view::kUpcoming), std::move(drafts_content)));
}

}  // namespace tv

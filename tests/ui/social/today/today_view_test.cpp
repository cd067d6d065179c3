// The Today page on a headless host over fake queue calls and a fake clip
// listing, with the time zone and the clock pinned: today's posts, the
// suggestions for 3, 4 and 7 ready clips, ideas rotating accounts, drafts,
// the buttons' cells, and the open action's calls to the player in order.

#include "ui/social/today/today_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "app/social/today_dates.h"
#include "base/clock.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/home/home_clip_card.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::query_all;
using rx::headless::text_content;

// 2026-07-15 10:00 in Paris.
constexpr std::int64_t kNowMs = 1'784'102'400'000;

// Everything is derived from the index, so clips can be told apart by id, text or range: clip 2
// runs from 2000 to 2500. A title that is absent and one that is empty are different cases, hence
// the optional.
Clip clip(int i, std::optional<std::string> title = std::nullopt) {
  Clip c;
  c.uuid = "clip-" + std::to_string(i);
  c.video_uuid = "video-" + std::to_string(i);
  c.text = "words of clip " + std::to_string(i);
  c.title = std::move(title);
  c.start_ms = 1000 * i;
  c.end_ms = 1000 * i + 500;
  return c;
}

// The time stays a raw string so that cases can vary its offset or leave it out. The text is built
// from p.id because the id parameter has already been moved from.
ScheduledPost queued(std::string id, std::string status, std::string at, std::string account = "acc-1") {
  ScheduledPost p;
  p.id = std::move(id);
  p.x_account_id = std::move(account);
  p.text = "text of " + p.id;
  p.status = std::move(status);
  p.scheduled_at = std::move(at);
  return p;
}

XAccount account(std::string id, std::string user) {
  return XAccount{std::move(id), std::move(user), std::nullopt, std::nullopt};
}

// Writes each request as one line into a single list, so a test can compare both the arguments and
// the order of calls.
class RecordingPlayer final : public PlayerRequests {
 public:
  void mark_open_click() override { calls.push_back("mark"); }
  void set_desired_range(std::int64_t a, std::int64_t b) override {
    calls.push_back("range " + std::to_string(a) + "-" + std::to_string(b));
  }
  void set_desired_video(const std::optional<std::filesystem::path>& p) override {
    calls.push_back("video " + (p ? p->string() : std::string("none")));
  }
  // The fake touch service appends here too, which places touches in the same order as the player
  // requests.
  std::vector<std::string> calls;
};

class TodayViewTest : public ::testing::Test {
 protected:
  // The old TZ is saved before it is overwritten, and tzset makes the C library take up the new
  // zone. The clock and the player are registered globally, so the destructor has to undo both.
  TodayViewTest() : host_(&clock_) {
    if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    base::set_clock(&clock_);
    set_player_requests(&player_);
  }
  // The global pointers refer to members of this fixture, so they are cleared before those members
  // are destroyed. TZ goes back to its old value, or is removed if it was not set, so that later
  // tests in the process see the zone they started with.
  ~TodayViewTest() override {
    set_player_requests(nullptr);
    base::set_clock(nullptr);
    if (old_tz_)
      setenv("TZ", old_tz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // The session is set before mounting, so the first render already sees it. The fakes read the
  // fixture's members when called: a test fills them before mounting and can still change
  // posts_error_ afterwards to alter the next fetch.
  void mount(bool signed_in = true) {
    if (signed_in) session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
    auto schedule = std::make_shared<ScheduleServices>();
    schedule->fetch_accounts = [this](const Session&) -> base::Result<std::vector<XAccount>> {
      std::lock_guard lk(mu_);
      ++account_fetches_;
      return fetched_accounts_;
    };
    schedule->fetch_posts = [this](const Session&) -> base::Result<std::vector<ScheduledPost>> {
      std::lock_guard lk(mu_);
      ++post_fetches_;
      // An error wins over any posts that are set, so a test can fail a later load without
      // clearing posts_.
      if (posts_error_) return base::Error(*posts_error_);
      return posts_;
    };
    schedule->decide_media = [](const std::vector<ScheduledPost>& posts) {
      // One default entry per post keeps the result the same length as the input.
      return std::vector<PostMedia>(posts.size());
    };
    auto services = std::make_shared<TodayServices>();
    services->schedule = schedule;
    services->ready_clips = [this] { return clips_; };
    // Every video resolves under /videos except "video-missing", which stands for a clip whose
    // file cannot be found.
    services->resolve = [](std::string_view video) -> std::optional<std::filesystem::path> {
      if (video == "video-missing") return std::nullopt;
      return std::filesystem::path("/videos") / std::string(video);
    };
    services->touch = [this](std::string video, std::string clip) {
      player_.calls.push_back("touch " + video + "/" + clip);
    };
    // Cached and fetched accounts are separate lists, so a test can tell which of them the page
    // shows.
    services->read_accounts = [this] { return cached_accounts_; };
    services->write_accounts = [this](const std::vector<XAccount>& a) {
      std::lock_guard lk(mu_);
      written_accounts_ = a;
    };
    host_.mount(rx::component(TodayView,
                              TodayViewProps{view_, session_, drafts_, import_open_, open_clip_, draft_to_open_,
                                             new_post_open_, services},
                              "TodayView"));
  }
  std::vector<std::string> texts(std::string_view selector) {
    std::vector<std::string> out;
    for (DomNode* n : host_.find_all(selector)) out.push_back(text_content(n));
    return out;
  }
  DomNode* section(std::size_t i) { return host_.find_all(".today-section").at(i); }

  // Declared before host_, which takes its address: members are built in order of declaration and
  // destroyed in reverse, so the clock outlives the host.
  base::FakeClock clock_{kNowMs};
  HeadlessHost host_;
  std::optional<std::string> old_tz_;
  RecordingPlayer player_;

  rx::Signal<AppView> view_{view::kToday};
  // Empty by default, which is the signed-out state that mount(false) leaves in place.
  rx::Signal<std::optional<Session>> session_;
  rx::Signal<std::vector<Draft>> drafts_;
  rx::Signal<bool> import_open_;
  rx::Signal<std::optional<OpenClip>> open_clip_;
  rx::Signal<std::optional<DraftToOpen>> draft_to_open_;
  rx::Signal<bool> new_post_open_;

  std::mutex mu_;
  std::vector<Clip> clips_;
  std::vector<ScheduledPost> posts_;
  std::optional<std::string> posts_error_;
  std::vector<XAccount> cached_accounts_;
  std::vector<XAccount> fetched_accounts_;
  std::vector<XAccount> written_accounts_;
  int account_fetches_ = 0;
  int post_fetches_ = 0;
};

TEST_F(TodayViewTest, SignedOutFetchesNothing) {
  mount(false);
  // The sum is zero only if neither fetch ran.
  EXPECT_EQ(account_fetches_ + post_fetches_, 0);
  EXPECT_EQ(text_content(query(section(0), ".today-empty-note")),
            "Nothing scheduled for today. Click New post to compose one.");
  EXPECT_EQ(host_.find_text("See upcoming →"), nullptr);
  EXPECT_EQ(text_content(host_.get(".page-header-date")), "July 15, 2026");
  EXPECT_EQ(texts(".today-time-city"),
            (std::vector<std::string>{"Local", "Beijing", "Paris", "New York", "San Francisco"}));
  // 10:00 in Paris is 08:00 UTC in July, which gives 16:00 in Beijing (+8), 04:00 in New York (-4)
  // and 01:00 in San Francisco (-7).
  EXPECT_EQ(texts(".today-time-value"), (std::vector<std::string>{"10:00", "16:00", "10:00", "04:00", "01:00"}));
  EXPECT_EQ(host_.find_all(".today-time-pill.is-night").size(), 2u);
}

// The clocks keep time while the page stays open: each turn of the minute
// shows the new time, and at midnight the date and the day's posts follow.
TEST_F(TodayViewTest, TheClocksTickWithTheMinute) {
  // Starting half a minute in shows that the tick follows the clock's minute and not the time
  // since mounting: after 29 seconds it is 10:00:59 and still 10:00, and one more second turns it.
  clock_.set_unix_ms(kNowMs + 30'000);  // 10:00:30 in Paris
  posts_ = {queued("late", "scheduled", "2026-07-15T21:50:00Z"),   // 23:50 local, today
            queued("next", "scheduled", "2026-07-15T22:05:00Z")};  // 00:05 local, tomorrow
  mount();
  host_.settle();
  EXPECT_EQ(texts(".today-time-value").at(0), "10:00");
  host_.advance(29'000);
  EXPECT_EQ(texts(".today-time-value").at(0), "10:00");
  host_.advance(1'000);  // 10:01:00
  EXPECT_EQ(texts(".today-time-value"), (std::vector<std::string>{"10:01", "16:01", "10:01", "04:01", "01:01"}));
  host_.advance(12 * 60'000);
  EXPECT_EQ(texts(".today-time-value").at(0), "10:13");
  EXPECT_EQ(texts(".today-post-text"), (std::vector<std::string>{"text of late"}));

  // From 10:13, 13 hours and 47 minutes lead exactly to midnight. The fake's posts do not change,
  // so the swap from "late" to "next" comes from the new date alone.
  host_.advance((13 * 60 + 47) * 60'000);  // 00:00 on the 16th
  EXPECT_EQ(texts(".today-time-value").at(0), "00:00");
  EXPECT_EQ(text_content(host_.get(".page-header-date")), "July 16, 2026");
  EXPECT_EQ(texts(".today-post-text"), (std::vector<std::string>{"text of next"}));
}

TEST_F(TodayViewTest, TodaysWaitingPostsOnly) {
  cached_accounts_ = {account("acc-1", "cached")};
  fetched_accounts_ = {account("acc-1", "ana")};
  // Only "a" and "d" pass. Paris is two hours ahead of UTC, so 21:30Z is still today and 22:10Z is
  // already tomorrow. Failed and unknown statuses are left out, and so is a time without an
  // offset.
  posts_ = {queued("a", "scheduled", "2026-07-15T21:30:00Z"),        // 23:30 local
            queued("b", "scheduled", "2026-07-15T22:10:00Z"),        // 00:10 tomorrow
            queued("c", "failed", "2026-07-15T10:00:00Z"),
            queued("d", "publishing", "2026-07-15T08:05:00+00:00", "gone"),
            queued("e", "scheduled", "2026-07-15T12:00:00"),         // no offset
            queued("f", "scheduled <b>x</b>", "2026-07-15T12:00:00Z")};
  mount();
  // 23:30 comes before 10:05 because the posts keep the order of the fetch and are not sorted by
  // time.
  EXPECT_EQ(texts(".today-post-time"), (std::vector<std::string>{"23:30", "10:05"}));
  EXPECT_EQ(texts(".today-post-text"), (std::vector<std::string>{"text of a", "text of d"}));
  // The fetched "ana" replaces the cached name, and a post whose account is unknown falls back to
  // "X account".
  EXPECT_EQ(texts(".sched-account-handle"), (std::vector<std::string>{"@ana", "X account"}));
  EXPECT_EQ(*host_.find_all(".today-card-badge")[1]->attr("class"), "today-card-badge today-card-badge-publishing");
  EXPECT_EQ(written_accounts_, fetched_accounts_);
  host_.click(host_.get_text("See upcoming →"));
  EXPECT_EQ(view_.peek(), view::kUpcoming);
  // Each space, angle bracket and slash becomes one dash, so " <" turns into "--". A status can
  // then never split into several class names or carry markup.
  EXPECT_EQ(class_token("scheduled <b>x</b>"), "scheduled--b-x--b-");
}

TEST_F(TodayViewTest, AFailedLoadAfterASuccessShowsTheError) {
  posts_ = {queued("a", "scheduled", "2026-07-15T12:00:00Z")};
  mount();
  EXPECT_EQ(texts(".today-post-text").size(), 1u);
  posts_error_ = "Couldn't load scheduled posts (HTTP 500).";
  // Setting the same session again makes the page load once more, and this load meets the error.
  session_.set(*session_.peek());
  host_.settle();
  // The page puts its own prefix before the service's message, so the phrase appears twice.
  EXPECT_EQ(text_content(host_.get(".today-err")),
            "Couldn't load scheduled posts: Couldn't load scheduled posts (HTTP 500).");
  // Suggested posts share the card class, so they are excluded. What must be gone are the posts of
  // the earlier load.
  EXPECT_TRUE(host_.find_all(".today-post-card:not(.today-suggested-post)").empty());
}

TEST_F(TodayViewTest, SuggestionsForThreeFourAndSevenClips) {
  struct Row {
    int clips;
    std::size_t clip_cards;
    std::size_t idea_cards;
  };
  // The first three clips go to clip cards and the rest to ideas, at most three: 4 clips leave 1
  // idea, and 7 leave 4 of which 3 show.
  for (const Row& row : {Row{3, 3, 0}, Row{4, 3, 1}, Row{7, 3, 3}, Row{0, 0, 0}}) {
    clips_.clear();
    for (int i = 0; i < row.clips; ++i) clips_.push_back(clip(i));
    // Each row mounts on a host of its own, so cards from the previous count cannot be found.
    HeadlessHost host(&clock_);
    auto services = std::make_shared<TodayServices>();
    // Only these two services are filled in, which is enough because the session is empty and
    // nothing is clicked.
    services->ready_clips = [this] { return clips_; };
    services->read_accounts = [] { return std::vector<XAccount>{}; };
    host.mount(rx::component(TodayView,
                             TodayViewProps{view_, rx::Signal<std::optional<Session>>(), drafts_, import_open_,
                                            open_clip_, draft_to_open_, new_post_open_, services},
                             "TodayView"));
    // The art's style contains the clip's uuid, so distinct styles count distinct clips. For 7
    // clips the set must hold 3 + 3 = 6, and a clip used twice would make it smaller.
    std::set<std::string> shown;
    for (DomNode* n : host.find_all(".today-card-clip .today-card-art")) shown.insert(*n->attr("style"));
    for (DomNode* n : host.find_all(".today-suggested-post .today-card-art")) shown.insert(*n->attr("style"));
    EXPECT_EQ(host.find_all(".today-card-clip").size(), row.clip_cards) << row.clips;
    EXPECT_EQ(host.find_all(".today-suggested-post").size(), row.idea_cards) << row.clips;
    EXPECT_EQ(shown.size(), row.clip_cards + row.idea_cards) << "a clip shown twice";
    if (row.idea_cards == 0 && row.clips > 0) {
      EXPECT_NE(host.find_text("Create a few more clips to see post suggestions here."), nullptr);
    }
    if (row.clips == 0) {
      EXPECT_NE(host.find_text("No clips yet — open a video from the Library and create one."), nullptr);
    }
  }
}

TEST_F(TodayViewTest, IdeasRotateAccountsAndTitlesDecideTexts) {
  cached_accounts_ = {account("acc-1", "ana"), account("acc-2", "ben")};
  fetched_accounts_ = cached_accounts_;
  // Six clips fill three clip cards and three ideas. With an empty title, a clip card shows the
  // empty text, while an idea uses the clip's words.
  for (int i = 0; i < 6; ++i) clips_.push_back(clip(i, std::string()));  // present but empty titles
  mount();
  // With two accounts, the third idea starts again at the first.
  EXPECT_EQ(texts(".today-suggested-post .sched-account-handle"),
            (std::vector<std::string>{"@ana", "@ben", "@ana"}));
  EXPECT_EQ(texts(".today-card-clip .today-card-text"), (std::vector<std::string>{"", "", ""}));
  // rfind with position 0 can match only at the start, so this checks the prefix.
  for (const std::string& t : texts(".today-suggested-post .today-post-text"))
    EXPECT_EQ(t.rfind("words of clip ", 0), 0u);
}

TEST_F(TodayViewTest, OpeningCallsThePlayerInOrderAndOnlyClipCardsTouch) {
  // Four clips leave exactly one idea after the three clip cards.
  clips_ = {clip(1), clip(2), clip(3), clip(4)};
  mount();
  DomNode* idea = host_.get(".today-suggested-post");
  // Read before the click, so the check does not depend on the node after the page has reacted.
  const std::string idea_style = *query(idea, ".today-card-art")->attr("style");
  host_.click(idea);
  ASSERT_TRUE(open_clip_.peek());
  const Clip opened_idea = open_clip_.peek()->second;
  // The expected calls are built from the clip that opened, so the test does not fix which clip
  // becomes the idea. The range goes before the video, and there is no touch.
  EXPECT_EQ(player_.calls, (std::vector<std::string>{
                               "mark", "range " + std::to_string(opened_idea.start_ms) + "-" +
                                           std::to_string(opened_idea.end_ms),
                               "video /videos/" + opened_idea.video_uuid}));
  EXPECT_NE(idea_style.find(opened_idea.uuid), std::string::npos);

  // Clears the log so that the next comparison sees the second click alone.
  player_.calls.clear();
  host_.click(host_.get(".today-card-clip"));
  const Clip opened = open_clip_.peek()->second;
  EXPECT_EQ(open_clip_.peek()->first, std::filesystem::path("/videos/" + opened.video_uuid));
  // A clip card adds the touch right after the mark, before the range and the video.
  EXPECT_EQ(player_.calls,
            (std::vector<std::string>{"mark", "touch " + opened.video_uuid + "/" + opened.uuid,
                                      "range " + std::to_string(opened.start_ms) + "-" + std::to_string(opened.end_ms),
                                      "video /videos/" + opened.video_uuid}));
}

TEST_F(TodayViewTest, AClipWithoutItsVideoDoesNotOpen) {
  Clip lost = clip(1);
  lost.video_uuid = "video-missing";
  clips_ = {lost};
  mount();
  host_.click(host_.get(".today-card-clip"));
  EXPECT_FALSE(open_clip_.peek());
  // Not even the mark is logged, so the video's path has to be resolved before the first player
  // request.
  EXPECT_TRUE(player_.calls.empty());
}

TEST_F(TodayViewTest, DraftsAndButtons) {
  std::vector<Draft> drafts;
  // Five drafts of 230 characters exceed both limits of the page: four cards, and 220 characters
  // before the ellipsis.
  for (int i = 0; i < 5; ++i) drafts.push_back(Draft{"d" + std::to_string(i), "acc", std::string(230, 'x'), {"k"}, {}, {}, {}});
  drafts_.set(drafts);
  mount();
  EXPECT_EQ(host_.find_all(".today-card-draft").size(), 4u);
  EXPECT_EQ(texts(".today-card-draft .today-card-text")[0], std::string(220, 'x') + "…");
  host_.click(host_.find_all(".today-card-draft")[1]);
  // The composer gets the full 230 characters. The shortening is for the card only.
  EXPECT_EQ(draft_to_open_.peek(), (DraftToOpen{"d1", "acc", std::string(230, 'x'), {"k"}}));
  EXPECT_TRUE(new_post_open_.peek());

  host_.click(host_.get_text("See all drafts →"));
  EXPECT_EQ(view_.peek(), view::kUpcoming);
  // The host holds only TodayView, so the page stays mounted after view_ changes and its other
  // buttons can still be clicked.
  host_.click(host_.get_text("See all clips →"));
  EXPECT_EQ(view_.peek(), view::kClips);
  host_.click(host_.get_text("New post"));
  EXPECT_EQ(view_.peek(), view::kPosts);
  host_.click(host_.get_text("Import new content"));
  EXPECT_TRUE(import_open_.peek());
}

}  // namespace
}  // namespace tv

// The Upcoming page on a headless host over a queue of the test's own: the
// signed-out card, the cards by status, each card's busy marks kept apart
// from the others', retries and cancels with their follow-up, loads that
// finish out of order, the drafts strip and the edit modal's round trip.

#include "ui/schedule/scheduled_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/workspaces.h"
#include "desktop/platform.h"
#include "fake_queue.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "support/zone_guard.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::query;
using rx::headless::query_all;
using rx::headless::text_content;
using schedule_test::FakeQueue;

// The text is built from the id because the helpers below recognise a card by it: "text s1" is the
// card of s1.
ScheduledPost queued(const std::string& id, const std::string& status) {
  ScheduledPost p;
  p.id = id;
  p.x_account_id = "acc-1";
  p.text = "text " + id;
  p.scheduled_at = "2030-01-01T10:00:00Z";
  p.status = status;
  return p;
}

Draft draft(const std::string& id, const std::string& text) {
  Draft d;
  d.id = id;
  d.x_account_id = "acc-1";
  d.text = text;
  return d;
}

// Label and disabled state are compared together, so one list comparison checks a card's whole row
// of buttons.
struct Button {
  std::string label;
  bool disabled;
  bool operator==(const Button&) const = default;
};
// gtest finds this by argument lookup and prints a failed comparison as labels instead of raw
// bytes.
void PrintTo(const Button& b, std::ostream* os) { *os << b.label << (b.disabled ? " (disabled)" : ""); }

class ScheduledViewTest : public ::testing::Test {
 protected:
  ScheduledViewTest() {
    create_default_workspace();
    queue_.accounts = {XAccount{"acc-1", "ana", std::string("Ana"), std::nullopt}};
    desktop::set_platform(&platform_);
  }
  ~ScheduledViewTest() override {
    // The page is unmounted while the platform is still set, and only then is the global pointer
    // to this fixture's member cleared.
    host_.runtime().unmount_all();
    desktop::set_platform(nullptr);
  }

  void mount(bool signed_in = true) {
    mount_without_settle(signed_in);
    host_.settle();
  }
  // The host's own mount and click wait for every blocking job, which a held
  // call never ends: these run only what is ready.
  void mount_without_settle(bool signed_in = true) {
    // Set before the mount, so the first render already sees the session.
    if (signed_in) session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
    host_.runtime().mount(rx::component(
        ScheduledView, ScheduledViewProps{view_, session_, counts_, edit_target_, drafts_, queue_.services()},
        "ScheduledView"));
    host_.loop().run_ready();
  }
  void click_without_settle(DomNode* target) {
    // The click is built as the message a page would send and handed to the runtime directly,
    // which lets a test press a button while another call is held.
    const base::json::Json msg = {{"kind", "__ev"},
                                  {"id", target->id},
                                  {"type", "click"},
                                  {"data", {{"x", 0}, {"y", 0}, {"button", 0}}}};
    host_.runtime().deliver(msg.dump());
    host_.loop().run_ready();
  }

  // Looks the card up afresh at each call, since a reload may have changed the list. Gives null
  // when no card has exactly that text.
  DomNode* card(const std::string& id) {
    for (DomNode* c : host_.find_all(".sched-card"))
      if (text_content(query(c, ".sched-text")) == "text " + id) return c;
    return nullptr;
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    // Drops the five characters of "text " and leaves the ids in page order.
    for (DomNode* c : host_.find_all(".sched-card")) out.push_back(text_content(query(c, ".sched-text")).substr(5));
    return out;
  }
  std::vector<Button> buttons(const std::string& id) {
    std::vector<Button> out;
    DomNode* c = card(id);
    // A card that is not on the page gives an empty list, the same as a card without buttons.
    if (!c) return out;
    for (DomNode* b : query_all(c, ".sched-actions button")) out.push_back({text_content(b), b->attr("disabled") != nullptr});
    return out;
  }
  void press(const std::string& id, const std::string& label) {
    for (DomNode* b : query_all(card(id), ".sched-actions button"))
      if (text_content(b) == label) {
        click_without_settle(b);
        // Returns right after the click, because the render it causes may replace the buttons
        // being walked.
        return;
      }
    ADD_FAILURE() << "no " << label << " on " << id;
  }
  // Runs the loop until `done` holds, while a held call keeps settle() from
  // returning; bounded.
  template <class F>
  void pump_until(F done) {
    // The limit runs on the real clock: the held calls sit on pool threads, which the host's
    // virtual time does not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::wait_bound_ms(10000));
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      host_.loop().run_ready();
      std::this_thread::yield();
    }
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(done());
  }
  // Runs the loop until the held call has begun (earlier steps of its task
  // may first need the loop).
  void wait_started(const std::shared_ptr<schedule_test::Hold>& h) {
    // A promise gives out its future once, so this may be called only once for each hold.
    auto started = h->started.get_future();
    pump_until([&] { return started.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready; });
  }
  std::vector<std::string> diag_lines() { return diag_.lines(); }

  testsupport::ZoneGuard zone_{"UTC"};
  testsupport::TempHome home_;
  testsupport::DiagCapture diag_;
  FakeQueue queue_;
  desktop::RecordingPlatform platform_;
  rx::Signal<AppView> view_{view::kUpcoming};
  rx::Signal<std::optional<Session>> session_;
  rx::Signal<ScheduledCounts> counts_;
  rx::Signal<std::optional<ScheduledPostEdit>> edit_target_;
  rx::Signal<std::vector<Draft>> drafts_;
  // Declared last and so destroyed first, while the queue, the platform and the signals the page
  // uses still exist.
  rx::headless::HeadlessHost host_;
};

TEST_F(ScheduledViewTest, SignedOutShowsOnlyTheLogInCard) {
  // With a draft present, the missing strip below can only come from being signed out.
  drafts_.set({draft("d1", "hello")});
  mount(false);
  EXPECT_EQ(text_content(host_.get(".posts-title")), "Scheduled");
  EXPECT_EQ(text_content(host_.get(".posts-empty")), "Log in first — use the Log in button at the bottom of the sidebar.");
  EXPECT_EQ(host_.find(".page-header"), nullptr);
  EXPECT_EQ(host_.find(".sched-drafts-strip"), nullptr);
  EXPECT_TRUE(queue_.calls().empty());
}

TEST_F(ScheduledViewTest, CardsShowWhatTheirStatusAllows) {
  ScheduledPost with_error = queued("s2", "scheduled");
  with_error.error = "rate limited";
  ScheduledPost linked = queued("f2", "failed");
  linked.posted_url = "https://x.example/status/9";
  ScheduledPost scripted = queued("f3", "failed");
  scripted.posted_url = "javascript:alert(1)";
  queue_.posts = {queued("s1", "scheduled"), with_error, queued("f1", "failed"), linked, scripted,
                  queued("pub", "publishing"), queued("cap", "Failed"), queued("pad", " scheduled"),
                  queued("odd", "a b\"<i>"), queued("done", "posted")};
  queue_.accounts.clear();
  mount();
  // Ten posts went in and nine are listed: only "posted" is left out, while unknown statuses keep
  // their cards.
  EXPECT_EQ(listed(), (std::vector<std::string>{"s1", "s2", "f1", "f2", "f3", "pub", "cap", "pad", "odd"}));

  const std::vector<Button> edit_cancel{{"Edit", false}, {"Cancel", false}};
  const std::vector<Button> edit_retry_delete{{"Edit", false}, {"Retry now", false}, {"Delete", false}};
  EXPECT_EQ(buttons("s1"), edit_cancel);
  EXPECT_EQ(buttons("s2"), edit_cancel);
  EXPECT_EQ(buttons("f1"), edit_retry_delete);
  // Statuses are matched exactly, so "Failed" and " scheduled" get no buttons. A missing card
  // would also pass here, but the list checked above shows that all four are on the page.
  for (const char* none : {"pub", "cap", "pad", "odd"}) EXPECT_EQ(card(none) ? query(card(none), ".sched-actions") : nullptr, nullptr) << none;

  EXPECT_EQ(*query(card("f1"), ".sched-badge")->attr("class"), "sched-badge sched-failed");
  // An unknown status gets a fixed class, so its quote and angle brackets never reach the
  // attribute; they appear only as the badge's text.
  EXPECT_EQ(*query(card("odd"), ".sched-badge")->attr("class"), "sched-badge sched-other");
  EXPECT_EQ(text_content(query(card("odd"), ".sched-badge")), "a b\"<i>");
  // The fixture's zone is UTC, so 10:00Z reads as 10:00 on any machine.
  EXPECT_EQ(text_content(query(card("s1"), ".sched-when")), "Tue 01 Jan · 10:00");
  EXPECT_EQ(text_content(query(card("s2"), ".posts-status-err")), "rate limited");
  EXPECT_EQ(query(card("f1"), ".posts-status-err"), nullptr);
  // Without the account: the grey circle and "X account".
  EXPECT_EQ(text_content(query(card("s1"), ".sched-account-handle")), "X account");
  EXPECT_EQ(query(card("s1"), ".sched-account-name"), nullptr);

  // Only a web address is a link, and it opens in the browser.
  EXPECT_EQ(query(card("f3"), ".sched-link"), nullptr);
  DomNode* link = query(card("f2"), ".sched-link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(text_content(link), "View on X");
  host_.click(link);
  EXPECT_EQ(platform_.opened_urls, std::vector<std::string>{"https://x.example/status/9"});
}

TEST_F(ScheduledViewTest, TheAccountLineUsesTheLoadedAccounts) {
  // A name of blanks counts as none and leaves only the handle, while " Ben " is shown with its
  // spaces. The file address gives no picture.
  queue_.accounts = {XAccount{"acc-1", "ana", std::string("  "), std::string("https://pics.example/a.png")},
                     XAccount{"acc-2", "ben", std::string(" Ben "), std::string("file:///etc/passwd")}};
  ScheduledPost second = queued("p2", "scheduled");
  second.x_account_id = "acc-2";
  queue_.posts = {queued("p1", "scheduled"), second};
  mount();
  EXPECT_EQ(query(card("p1"), ".sched-account-name"), nullptr);
  EXPECT_EQ(text_content(query(card("p1"), ".sched-account-handle")), "@ana");
  EXPECT_EQ(*query(card("p1"), "img.sched-account-avatar")->attr("src"), "https://pics.example/a.png");
  EXPECT_EQ(text_content(query(card("p2"), ".sched-account-name")), " Ben ");
  EXPECT_EQ(query(card("p2"), "img.sched-account-avatar"), nullptr);
}

TEST_F(ScheduledViewTest, ALoadRendersThePageOnceWhenItLands) {
  // Text-only cards: the page and the windowed list holding its cards are
  // the only components that render, each once for a load.
  queue_.posts = {queued("p1", "scheduled"), queued("p2", "failed")};
  // Held so that the load cannot land before the renders so far have been counted.
  auto accounts = queue_.hold("accounts");
  mount_without_settle();
  wait_started(accounts);
  const std::size_t mounted = host_.runtime().renders();
  accounts->release.set_value();
  host_.settle();
  EXPECT_EQ(host_.runtime().renders() - mounted, 2u);
  EXPECT_EQ(listed(), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(text_content(query(card("p1"), ".sched-account-handle")), "@ana");

  const std::size_t loaded = host_.runtime().renders();
  host_.click(host_.get_text("Refresh"));
  EXPECT_EQ(host_.runtime().renders() - loaded, 3u);  // "Loading…", then the page and its list
}

TEST_F(ScheduledViewTest, EachCardKeepsItsOwnBusyMark) {
  queue_.posts = {queued("s1", "scheduled"), queued("s2", "scheduled"), queued("f1", "failed")};
  mount();
  // The holds are set after the mount and before the presses, because a call looks for its hold as
  // it starts. Each hold serves one call.
  auto first = queue_.hold("cancel s1");
  auto second = queue_.hold("cancel s2");
  auto retry = queue_.hold("post f1");
  press("s1", "Cancel");
  wait_started(first);
  press("s2", "Cancel");
  wait_started(second);
  press("f1", "Retry now");
  wait_started(retry);
  host_.loop().run_ready();
  // Only the pressed button changes its label; the others on the card are merely disabled.
  const std::vector<Button> cancelling{{"Edit", true}, {"Canceling…", true}};
  EXPECT_EQ(buttons("s1"), cancelling);
  EXPECT_EQ(buttons("s2"), cancelling);
  EXPECT_EQ(buttons("f1"), (std::vector<Button>{{"Edit", true}, {"Retrying…", true}, {"Delete", true}}));

  // The first cancel ends: its card leaves on the reload, the others stay busy.
  first->release.set_value();
  // The reload after this cancel replaces the list while two other calls are still running, so the
  // busy marks must survive a new set of posts.
  pump_until([&] { return listed() == std::vector<std::string>{"s2", "f1"}; });
  EXPECT_EQ(buttons("s2"), cancelling);
  EXPECT_EQ(buttons("f1")[1], (Button{"Retrying…", true}));

  second->release.set_value();
  retry->release.set_value();
  host_.settle();
  // A retry that posts also cancels the old entry, so f1 leaves the queue along with s2 and the
  // page ends empty.
  EXPECT_EQ(listed(), std::vector<std::string>{});
  EXPECT_EQ(queue_.count("post f1"), 1u);
  EXPECT_EQ(counts_.peek(), (ScheduledCounts{0, 0}));
}

TEST_F(ScheduledViewTest, DeleteShowsDeletingAndAFailedCancelChangesNothing) {
  queue_.posts = {queued("f1", "failed")};
  queue_.failures["cancel f1"] = "Couldn't cancel the post (HTTP 500).";
  mount();
  // The queue answers with the set failure only after the hold is released, so the busy state can
  // be seen first.
  auto held = queue_.hold("cancel f1");
  press("f1", "Delete");
  wait_started(held);
  host_.loop().run_ready();
  EXPECT_EQ(buttons("f1"), (std::vector<Button>{{"Edit", true}, {"Retry now", true}, {"Deleting…", true}}));
  held->release.set_value();
  host_.settle();
  EXPECT_EQ(buttons("f1"), (std::vector<Button>{{"Edit", false}, {"Retry now", false}, {"Delete", false}}));
  EXPECT_EQ(queue_.count("fetch"), 1u);  // no reload, no recount
  // The card's buttons come back, and the page shows no error line of its own.
  EXPECT_EQ(host_.find(".posts-card > .posts-status-err"), nullptr);
}

TEST_F(ScheduledViewTest, RetryOutcomesAndTheirLines) {
  queue_.posts = {queued("f1", "failed"), queued("f2", "failed")};
  // Set by hand to match the queue, since nothing in this test polls the counts.
  counts_.set({0, 2});
  queue_.failures["post f1"] = "HTTP 500: boom";
  queue_.failures["cancel f2"] = "Couldn't cancel the post (HTTP 503).";
  mount();

  // The post itself fails: one line, the card as it was, nothing reloaded.
  press("f1", "Retry now");
  host_.settle();
  EXPECT_EQ(diag_lines(), std::vector<std::string>{"[scheduled] retry-now failed: HTTP 500: boom"});
  EXPECT_EQ(buttons("f1")[1], (Button{"Retry now", false}));
  EXPECT_EQ(queue_.count("fetch"), 1u);

  // Posted, but the old entry will not go: it stays, said once, and the page
  // reloads and recounts all the same.
  press("f2", "Retry now");
  host_.settle();
  EXPECT_EQ(diag_lines().back(), "[scheduled] retry cancel failed: Couldn't cancel the post (HTTP 503).");
  // One fetch from the mount, one from the reload and one from the recount. The failed retry of f1
  // added none.
  EXPECT_EQ(queue_.count("fetch"), 3u);
  EXPECT_EQ(listed(), (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(counts_.peek(), (ScheduledCounts{0, 2}));
}

TEST_F(ScheduledViewTest, AnOlderLoadFinishingLateChangesNothing) {
  queue_.posts = {queued("s1", "scheduled"), queued("s2", "scheduled")};
  // The first fetch takes this hold and copies the queue before it waits, so its answer still
  // contains s1. The hold is used up by then, and later fetches run freely.
  auto slow = queue_.hold("fetch");
  mount_without_settle();
  wait_started(slow);
  // A newer load lists both; a cancel then takes s1 away and reloads.
  click_without_settle(host_.get_text("Refresh"));
  pump_until([&] { return listed().size() == 2; });
  press("s1", "Cancel");
  pump_until([&] { return listed() == std::vector<std::string>{"s2"}; });
  // The first load, begun before the cancel, ends last with s1 in it.
  slow->release.set_value();
  // Settling is possible only now that no call is held; it lets the stale answer arrive and be
  // dropped.
  host_.settle();
  EXPECT_EQ(listed(), std::vector<std::string>{"s2"});
}

TEST_F(ScheduledViewTest, LoadFailuresShowTheirMessage) {
  queue_.failures["fetch"] = "Couldn't load scheduled posts (HTTP 502).";
  queue_.failures["accounts"] = "Couldn't load X accounts (HTTP 500).";
  mount();
  // Both reads fail, and the message of the posts is the one shown.
  EXPECT_EQ(text_content(host_.get(".posts-card .posts-status-err")), "Couldn't load scheduled posts (HTTP 502).");
  queue_.failures.clear();
  queue_.posts = {queued("done", "posted")};
  host_.click(host_.get_text("Refresh"));
  host_.settle();
  // The queue is not empty, but its only post is already posted, so the page counts as having
  // nothing scheduled.
  EXPECT_EQ(text_content(host_.get(".posts-empty")), "Nothing scheduled yet. Choose Schedule in a new post to queue one.");
}

TEST_F(ScheduledViewTest, DraftsStripShowsTheFirstFive) {
  // Exactly 160 characters stay whole. The next text has 161, each two bytes long in UTF-8, and is
  // cut to 160 characters and an ellipsis, so the limit counts characters and no letter is split.
  const std::string exact(160, 'a');
  std::string long_text;
  for (int i = 0; i < 161; ++i) long_text += "é";
  std::string cut;
  for (int i = 0; i < 160; ++i) cut += "é";
  drafts_.set({draft("d1", exact), draft("d2", long_text), draft("d3", ""), draft("d4", "four"), draft("d5", "five"),
               draft("d6", "six"), draft("d7", "seven")});
  mount();
  std::vector<std::string> rows;
  for (DomNode* r : host_.find_all(".sched-drafts-row")) rows.push_back(text_content(r));
  // The empty draft keeps its row, and the sixth and seventh drafts are left out.
  EXPECT_EQ(rows, (std::vector<std::string>{exact, cut + "…", "", "four", "five"}));
  host_.click(host_.find_all(".sched-drafts-row").at(3));
  EXPECT_EQ(view_.peek(), view::kPosts);

  view_.set(view::kUpcoming);
  host_.click(host_.get_text("New post"));
  EXPECT_EQ(view_.peek(), view::kPosts);
  // A new post must not open with an earlier post's edit data.
  EXPECT_EQ(edit_target_.peek(), std::nullopt);

  drafts_.set({});
  host_.settle();
  EXPECT_EQ(host_.find(".sched-drafts-strip"), nullptr);
}

TEST_F(ScheduledViewTest, ClosingTheEditModalReloadsAndRecountsOnce) {
  ScheduledPost p = queued("s1", "scheduled");
  p.video_key = "vid/1";
  p.source_video_uuid = "v1";  // no clip: no source
  queue_.posts = {p};
  mount();
  press("s1", "Edit");
  host_.settle();
  // The source fields stay unset: the post names a video but no clip, and half a reference is not
  // passed on.
  ScheduledPostEdit expected;
  expected.post_id = "s1";
  expected.text = "text s1";
  expected.scheduled_at = "2030-01-01T10:00:00Z";
  expected.x_account_id = "acc-1";
  expected.video_key = "vid/1";
  EXPECT_EQ(edit_target_.peek(), expected);
  EXPECT_EQ(queue_.count("fetch"), 1u);  // opening does nothing

  // Changed before the modal closes, so that both the reload and the recount read the new status.
  queue_.posts[0].status = "failed";
  // Clearing the target is what closing the modal comes down to for this page.
  edit_target_.set(std::nullopt);
  host_.settle();
  EXPECT_EQ(queue_.count("fetch"), 3u);  // one reload, one recount
  EXPECT_EQ(counts_.peek(), (ScheduledCounts{0, 1}));
  // Three buttons are those of a failed post, so the card too was drawn from the reloaded queue.
  EXPECT_EQ(buttons("s1").size(), 3u);
}

TEST_F(ScheduledViewTest, StoredMediaLoadOnlyFromWebAddresses) {
  ScheduledPost grid = queued("g", "scheduled");
  grid.image_keys = std::vector<std::string>{"k1", "k2", "k3", "k4", "k5"};
  ScheduledPost video = queued("v", "scheduled");
  video.video_key = "vk";
  ScheduledPost broken = queued("b", "scheduled");
  broken.video_key = "missing";
  queue_.posts = {grid, video, broken};
  // k4 and k5 have no address, so asking for them fails; k2 and k3 have one that is not a web
  // address. All four end as failed tiles. The video's plain http address is accepted.
  queue_.urls = {{"k1", "https://store.example/k1"}, {"k2", "file:///etc/passwd"}, {"k3", "javascript:x"},
                 {"vk", "http://127.0.0.1:9/vk.mp4"}};
  mount();
  DomNode* images = query(card("g"), ".post-preview-images");
  // The layout class stops at n4, though all five images get a tile.
  EXPECT_EQ(*images->attr("class"), "post-preview-images n4 sched-media");
  std::vector<std::string> shown;
  for (DomNode* t : query_all(images, ".post-preview-img")) shown.push_back(*t->attr("class"));
  EXPECT_EQ(shown, (std::vector<std::string>{"post-preview-img", "post-preview-img sched-thumb-failed",
                                             "post-preview-img sched-thumb-failed", "post-preview-img sched-thumb-failed",
                                             "post-preview-img sched-thumb-failed"}));
  EXPECT_EQ(*query(images, "img")->attr("src"), "https://store.example/k1");

  DomNode* player = query(card("v"), "video");
  ASSERT_NE(player, nullptr);
  std::vector<std::string> names;
  for (const auto& [name, value] : player->attrs) names.push_back(name);
  // Names are compared in order, so an added, missing or moved attribute fails the test. The
  // poster is present even when empty.
  EXPECT_EQ(names, (std::vector<std::string>{"class", "style", "src", "poster", "controls", "preload", "playsinline"}));
  EXPECT_EQ(*player->attr("style"), "aspect-ratio: 16 / 9;");
  EXPECT_EQ(*player->attr("poster"), "");
  // A stored video that cannot load and has no cover shows nothing.
  EXPECT_EQ(query(card("b"), ".sched-media"), nullptr);
}

TEST_F(ScheduledViewTest, AStoredVideoWithACoverAsksForItsAddressOnlyWhenPlayed) {
  // Their clip is not on this machine: no local export, so the stored video
  // under the clip's cover.
  auto covered = [](const std::string& id, const std::string& key) {
    // Both halves of the source are set, which is enough for a cover address although no such clip
    // folder exists here.
    ScheduledPost p = queued(id, "scheduled");
    p.video_key = key;
    p.source_video_uuid = "v1";
    p.source_clip_uuid = "c-" + id;
    return p;
  };
  ScheduledPost bare = queued("b", "scheduled");
  bare.video_key = "vb";
  queue_.posts = {covered("c", "vc"), covered("g", "gone"), bare};
  queue_.urls = {{"vc", "https://store.example/vc.mp4"}, {"vb", "https://store.example/vb.mp4"}};
  mount();
  EXPECT_EQ(queue_.count("url vc"), 0u);
  EXPECT_EQ(queue_.count("url gone"), 0u);
  EXPECT_EQ(queue_.count("url vb"), 1u);  // without a cover there is nothing to show until it loads
  EXPECT_EQ(query(card("c"), "video"), nullptr);
  DomNode* cover = query(card("c"), ".post-preview-video-cover");
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(*cover->attr("style"), "aspect-ratio: 16 / 9;");
  EXPECT_EQ(*query(cover, "img")->attr("src"), "/clip-covers/v1/c-c");

  host_.click(cover);
  // The host's click waits for the pool, so the address has arrived and the player stands in the
  // cover's place.
  EXPECT_EQ(queue_.count("url vc"), 1u);
  DomNode* player = query(card("c"), "video");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(*player->attr("src"), "https://store.example/vc.mp4");
  EXPECT_EQ(*player->attr("poster"), "/clip-covers/v1/c-c");
  EXPECT_NE(player->attr("autoplay"), nullptr);
  EXPECT_EQ(query(card("c"), ".post-preview-video-cover"), nullptr);

  // An address that cannot be had leaves the cover, and is not asked again.
  host_.click(query(card("g"), ".post-preview-video-cover"));
  EXPECT_EQ(queue_.count("url gone"), 1u);
  EXPECT_EQ(query(card("g"), "video"), nullptr);
  ASSERT_NE(query(card("g"), ".post-preview-video-cover img"), nullptr);
  // The second click meets a failure already known: the count stays at 1.
  host_.click(query(card("g"), ".post-preview-video-cover"));
  EXPECT_EQ(queue_.count("url gone"), 1u);
}

TEST_F(ScheduledViewTest, ALongQueueShowsTheCardsInViewAndKeepsTheFocusedOne) {
  for (int i = 0; i < 1000; ++i) queue_.posts.push_back(queued("q" + std::to_string(i), "scheduled"));
  mount();
  EXPECT_EQ(listed().size(), 120u);  // until the page says where the list stands
  // Zero stands for not found. The page script that reports the scroll position is recognised by a
  // word in its source, since its id is not known beforehand.
  int watch = 0;
  for (int id : host_.eval_ids())
    if (host_.eval_source(id).find("panelOf") != std::string::npos) watch = id;
  ASSERT_NE(watch, 0);
  // One column of cards 200 px apart, 800 px of the list in view: those
  // four cards and four below.
  host_.eval_send(watch, base::json::Json::array({0, 800, 1, 200, 11}));
  std::vector<std::string> shown = listed();
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown.front(), "q0");
  EXPECT_EQ(shown.back(), "q7");
  // The 992 cards not drawn are replaced by padding: 992 times 200 px is 198400 px, which keeps
  // the list's full height for scrolling.
  EXPECT_EQ(*host_.get(".sched-list")->attr("style"), "padding-bottom: 198400px;");

  // The Cancel button of the third card holds the focus; the list scrolls to
  // card 500: the card stays, the same element, with its neighbours.
  DomNode* focused = card("q2");
  // The first Cancel on the page is only a starting value; the loop replaces it with the button of
  // q2.
  DomNode* cancel = host_.get_text("Cancel");
  for (DomNode* b : query_all(focused, ".sched-actions button"))
    if (text_content(b) == "Cancel") cancel = b;
  host_.focus(cancel);
  // The list learns of the focus by the card's element id. This must come before the scroll, or q2
  // would be dropped as out of view.
  host_.eval_send(watch, base::json::Json{{"focus", focused->id}});
  host_.eval_send(watch, base::json::Json::array({100000, 100800, 1, 200, 11}));
  shown = listed();
  // At 200 px a card, 100000 to 100800 shows q500 to q503. Four more on either side make the
  // twelve from q496 to q507, and the focused q2 adds itself, q1 and q3.
  ASSERT_EQ(shown.size(), 3u + 12u);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
            (std::vector<std::string>{"q1", "q2", "q3", "q496"}));
  EXPECT_EQ(shown.back(), "q507");
  // The same node and not a rebuilt one: a new element would have lost the focus.
  EXPECT_EQ(card("q2"), focused);
  EXPECT_EQ(host_.dom().focused(), cancel);
}

}  // namespace
}  // namespace tv

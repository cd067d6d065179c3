// The composer on a headless host over fake services and a virtual clock:
// what it shows signed out and while accounts load, when its button may be
// pressed, how it seeds itself from a draft or an edited post, the draft it
// saves a moment after the last change, and what one click publishes.

#include "ui/social/composer/composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "fake_composer_services.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/social/composer/composer_preview.h"
#include "ui/social/composer/composer_work.h"
#include "ui/root/app.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::text_content;
using testing::ComposerCall;
using testing::FakeComposerBackend;

// The two empty fields leave the account without a display name, so labels fall back to the user
// name: "bob" is shown as "X · bob (@bob)".
XAccount x_account(std::string id, std::string user) {
  return XAccount{std::move(id), std::move(user), std::nullopt, std::nullopt};
}

// Services are built from backend_ inside mount(), so a test that swaps the backend or changes its
// accounts does so before mounting. The session and counts signals are shared with the mounted
// composer, and a test can change or read them from outside while it is up.
class ComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Times in these tests are UTC wall times.
    setenv("TZ", "UTC", 1);
    // The C library keeps the zone it read last, so the new TZ value takes hold only once this
    // call has run.
    tzset();
    backend_->x_accounts = std::vector<XAccount>{x_account("x1", "ann"), x_account("x2", "bob")};
  }
  // Session, services and both callbacks are overwritten whatever the caller passed. A
  // scheduled_counts signal given by the caller is kept.
  void mount(PostComposerProps props = {}) {
    props.session = session_;
    props.services = testing::fake_composer_services(backend_);
    if (!props.scheduled_counts) props.scheduled_counts = counts_;
    props.on_close = rx::Callback<void()>::of([this] { ++closed_; });
    props.on_draft_saved = rx::Callback<void(Draft)>::of([this](Draft d) { saved_.push_back(d); });
    host_.mount(rx::component(PostComposer, std::move(props), "PostComposer"));
  }
  // The session is a signal, so this works before or after mount(). A test that leaves it out runs
  // signed out.
  void sign_in() { session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt}); }
  DomNode* button() { return host_.get(".posts-card button.primary"); }
  // The attribute's presence is what counts, not its value: a null pointer means the button can be
  // pressed.
  bool enabled() { return button()->attr("disabled") == nullptr; }
  void type(std::string_view text) { host_.input(host_.get(".posts-textarea"), text); }
  // Gives the text of the success line, else of the error line, else "" when neither is drawn. The
  // text of a link inside is part of it, hence "Posted ✓  View" where a post has an address and
  // plain "Posted ✓" where it has none.
  std::string outcome() {
    if (DomNode* ok = host_.find(".posts-status-ok")) return text_content(ok);
    if (DomNode* err = host_.find(".posts-status-err")) return text_content(err);
    return "";
  }
  // Reduces recorded calls to their names in the order given, so that a test can compare the whole
  // sequence and notice a call too many as well as one missing.
  std::vector<std::string> kinds(const std::vector<ComposerCall>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.what);
    return out;
  }

  std::shared_ptr<FakeComposerBackend> backend_ = std::make_shared<FakeComposerBackend>();
  rx::Signal<std::optional<Session>> session_;
  rx::Signal<ScheduledCounts> counts_;
  int closed_ = 0;
  std::vector<Draft> saved_;
  // Declared last, so it is destroyed first: the callbacks made in mount() hold `this` and write
  // to closed_ and saved_, which must still exist while the composer is torn down.
  HeadlessHost host_;
};

// A draft is passed in to show that signing in comes first: its text gets no field, and five
// seconds, well past the save delay, bring no backend call.
TEST_F(ComposerTest, SignedOutShowsOnlyTheLogInCard) {
  PostComposerProps props;
  props.draft = DraftToOpen{"d1", "x1", "a draft", {}};
  mount(props);
  // The texts of neighbouring elements are joined without a space, which is why the title "Posts"
  // runs into the sentence.
  EXPECT_EQ(text_content(host_.get(".posts-card")),
            "PostsLog in first — use the Log in button at the bottom of the sidebar.");
  EXPECT_EQ(host_.find(".posts-textarea"), nullptr);
  host_.advance(5000);
  EXPECT_TRUE(backend_->take().empty());
}

// Each case gets its own backend, is left to settle, and is then checked for the form or the
// error, the cache write and the preselected account. An error takes the place of the form only
// when there is no cached account to fall back on.
TEST_F(ComposerTest, AccountsLoadFromCacheThenBackend) {
  struct Case {
    const char* name;
    std::vector<XAccount> cache;
    base::Result<std::vector<XAccount>> fetched;
    const char* shown_error;  // "" when the form shows
    std::set<std::string> selected;
  };
  const std::vector<XAccount> two = {x_account("x1", "ann"), x_account("x2", "bob")};
  const Case cases[] = {
      {"fresh list, first preselected", {}, two, "", {"x1"}},
      {"cached account preselected, failure ignored", {x_account("x9", "old")},
       base::Error("Couldn't load X accounts (HTTP 500)."), "", {"x9"}},
      {"empty list, nothing chosen", {}, std::vector<XAccount>{}, "", {}},
      {"failure without cache", {}, base::Error("Your session expired — log in again."),
       "Your session expired — log in again.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_ = std::make_shared<FakeComposerBackend>();
    backend_->cache = c.cache;
    backend_->x_accounts = c.fetched;
    sign_in();
    mount();
    host_.settle();
    if (*c.shown_error) {
      EXPECT_EQ(host_.find(".posts-card"), nullptr);
      EXPECT_EQ(text_content(host_.get(".posts-status-err")), c.shown_error);
    } else {
      ASSERT_NE(host_.find(".posts-card"), nullptr);
    }
    // The cache is written after a successful fetch, even one that returned an empty list. A
    // failed fetch leaves it untouched, so the cached accounts stay for next time.
    const bool fetched_ok = c.fetched.ok();
    EXPECT_EQ(backend_->cache_writes.size(), fetched_ok ? 1u : 0u);
    // The picker's label tells what is chosen.
    if (!c.selected.empty()) {
      const std::string& id = *c.selected.begin();
      EXPECT_NE(text_content(host_.get(".acct-picker-label")).find(id == "x9" ? "old" : "ann"), std::string::npos);
    }
    // Takes the composer down, so that the next case starts from a new one and not from the state
    // this one built up.
    host_.mount(rx::el("div"));
  }
}

// The root's social_refresh, as a deep link after a connected account moves it.
struct RootWithComposerProps {
  AppSignals app;
  PostComposerProps composer;
  bool operator==(const RootWithComposerProps&) const = default;
};

// The app signals reach the composer through the context provided here, not through its props, so
// this test needs a parent component where the others mount the composer directly.
rx::El RootWithComposer(rx::Cx& cx, const RootWithComposerProps& p) {
  cx.provide(p.app);
  return rx::el("div").child(rx::component(PostComposer, p.composer, "PostComposer"));
}

// Begins with no accounts and text already typed, so the missing account is what keeps the button
// disabled. Once the refresh brings an account it is chosen by itself, and the button works
// without retyping.
TEST_F(ComposerTest, AnAccountConnectedWhileOpenIsFetched) {
  backend_->x_accounts = std::vector<XAccount>{};
  sign_in();
  PostComposerProps props;
  props.session = session_;
  props.services = testing::fake_composer_services(backend_);
  const rx::Signal<std::uint64_t> social_refresh(0);
  host_.mount(rx::component(RootWithComposer, RootWithComposerProps{{session_, social_refresh}, props},
                            "RootWithComposer"));
  host_.settle();
  EXPECT_EQ(text_content(host_.get(".posts-empty")), "No account connected yet.Connect an account");
  type("hello");
  // Takes the last match, so that a primary button higher up in the card is not mistaken for the
  // one that posts. It searches again on each call because the card is redrawn in between.
  const auto post_button = [&] { return host_.find_all(".posts-card button.primary").back(); };
  EXPECT_EQ(text_content(post_button()), "Post now");
  EXPECT_NE(post_button()->attr("disabled"), nullptr);

  // The new list must be in place before the signal moves, since the change from 0 to 1 is what
  // starts the second fetch.
  backend_->x_accounts = std::vector<XAccount>{x_account("x7", "cy")};
  social_refresh.set(1);
  host_.settle();
  EXPECT_NE(text_content(host_.get(".acct-picker-label")).find("cy"), std::string::npos);
  EXPECT_EQ(post_button()->attr("disabled"), nullptr);
}

// With no X account and no cache, an X failure alone would replace the form with an error. One
// account from the other service is enough to keep the form, and it is then the picker's first
// row.
TEST_F(ComposerTest, ZernioAccountsKeepTheFormWhenXFails) {
  backend_->x_accounts = base::Error("Couldn't load X accounts (HTTP 502).");
  backend_->zernio_accounts = std::vector<ZernioAccount>{ZernioAccount{"z1", "tiktok", "cy", "Cy", true}};
  sign_in();
  mount();
  ASSERT_NE(host_.find(".posts-card"), nullptr);
  host_.click(host_.get(".acct-picker-trigger"));
  EXPECT_EQ(text_content(host_.get(".acct-picker-row")), "TikTok · Cy (@cy)");
}

// Walks one composer through its states in order, each step building on the last: text, then mode,
// then time, then account. The button needs text that is more than spaces and a chosen account,
// plus a time when scheduling.
TEST_F(ComposerTest, PrimaryButtonEnableMatrix) {
  sign_in();
  mount();
  EXPECT_EQ(text_content(button()), "Post now");
  EXPECT_FALSE(enabled());  // no text
  type("   ");
  EXPECT_FALSE(enabled());
  type("hello");
  EXPECT_TRUE(enabled());
  EXPECT_EQ(text_content(host_.get(".posts-count")), "5 characters");
  // The search by text is unambiguous because the primary button still reads "Post now" here, so
  // "Schedule" can only be the mode choice. The same holds in reverse for the switch back below.
  host_.click(host_.get_text("Schedule"));
  EXPECT_EQ(text_content(button()), "Schedule");
  // The default is one minute after the host's virtual clock, cut to the minute and written in the
  // zone set in SetUp, so the clock stands within 15:06.
  EXPECT_EQ(host_.get(".posts-datetime")->value, "2025-06-15T15:07");
  EXPECT_TRUE(enabled());
  host_.input(host_.get(".posts-datetime"), "  ");
  EXPECT_FALSE(enabled());  // blank time
  // The blank time stops mattering at once, because a post sent now does not use it.
  host_.click(host_.get_text("Post now"));
  EXPECT_TRUE(enabled());
  EXPECT_EQ(host_.find(".posts-datetime"), nullptr);
  // Nothing ticked: disabled.
  host_.click(host_.get(".acct-picker-trigger"));
  // The first account was preselected, so this click unticks it and leaves none chosen.
  host_.click(host_.get(".acct-picker-row"));
  EXPECT_FALSE(enabled());
}

// The quote line has three states: absent while the field is empty, an id when one is found, and
// an error otherwise. The preview takes its name and handle from the chosen account and shows a
// placeholder until there is text.
TEST_F(ComposerTest, QuoteStatusAndPreview) {
  sign_in();
  mount();
  EXPECT_EQ(host_.find(".posts-quote-status"), nullptr);
  host_.input(host_.get(".posts-quote-url"), "https://x.com/a/status/123?s=1");
  EXPECT_EQ(text_content(host_.get(".posts-quote-status.ok")), "id: 123");
  host_.input(host_.get(".posts-quote-url"), "https://x.com/a/status/abc");
  EXPECT_EQ(text_content(host_.get(".posts-quote-status.err")), "no tweet id found");
  EXPECT_EQ(text_content(host_.get(".post-preview-name")), "ann");
  EXPECT_EQ(text_content(host_.get(".post-preview-handle")), "@ann");
  EXPECT_EQ(text_content(host_.get(".post-preview-text")), "Your post will appear here…");
  type("two\nlines");
  EXPECT_EQ(text_content(host_.get(".post-preview-text")), "two\nlines");
}

TEST_F(ComposerTest, SeedsFromADraftAndWritesItsTextOnce) {
  sign_in();
  PostComposerProps props;
  // The backtick, the dollar brace and the backslash would each change meaning in a script
  // template, and the text reaches the field through a script.
  props.draft = DraftToOpen{"d7", "x2", "say `${x}`\\", {"k1", "k2"}};
  mount(props);
  EXPECT_EQ(text_content(host_.get(".posts-title")), "New post");
  EXPECT_EQ(host_.get(".posts-textarea")->value, "say `${x}`\\");
  EXPECT_EQ(text_content(host_.get(".acct-picker-label")), "X · bob (@bob)");
  int writes = 0;
  // The script holds the text as a quoted literal, so its one backslash appears doubled. A second
  // write would put the draft's text back over whatever was typed since.
  for (const auto& s : host_.scripts())
    if (s.find("ta.value=\"say `${x}`\\\\\"") != std::string::npos) ++writes;
  EXPECT_EQ(writes, 1);
  // Known by key only: sent, not drawn.
  EXPECT_EQ(host_.find(".post-preview-images"), nullptr);
  // Nothing was typed: opening a draft is enough to start the save timer, and the save goes out
  // under the draft's own id, d7, with its account and image keys.
  host_.advance(kDraftSaveDelayMs);
  auto calls = backend_->take();
  ASSERT_EQ(kinds(calls), (std::vector<std::string>{"save"}));
  EXPECT_EQ(calls[0].account, "x2");
  EXPECT_EQ(calls[0].text, "say `${x}`\\");
  EXPECT_EQ(calls[0].keys, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(calls[0].extra, "d7");
}

TEST_F(ComposerTest, SeedsFromAnEditedPostAndNeverSaves) {
  sign_in();
  PostComposerProps props;
  props.edit_post = ScheduledPostEdit{"p9", "fix me", "2025-07-01T08:30:00+02:00", "x2", {"k1"}, std::nullopt,
                                      PostSource{"v1", "c1"}};
  mount(props);
  EXPECT_EQ(text_content(host_.get(".posts-title")), "Edit failed post");
  // The field takes the wall time as it is written, 08:30, without the offset. On sending, seconds
  // and the offset of the test's zone are added, giving 08:30:00+00:00.
  EXPECT_EQ(host_.get(".posts-datetime")->value, "2025-07-01T08:30");
  EXPECT_EQ(host_.get(".posts-quote-url")->value, "");
  type("fixed");
  host_.advance(5000);
  // An edited post never becomes a draft, even after a change and a wait longer than the save
  // delay.
  EXPECT_TRUE(backend_->take().empty());
  host_.click(button());
  auto calls = backend_->take();
  // The replacement is queued before the old post is cancelled, so at no moment are both gone. The
  // recount comes last and sees the final state.
  ASSERT_EQ(kinds(calls), (std::vector<std::string>{"schedule", "cancel", "counts"}));
  // The recorded call reuses its fields by kind. For a schedule, text holds the time and extra the
  // second value of the post's source; for a cancel or a delete, account holds the id.
  EXPECT_EQ(calls[0], (ComposerCall{"schedule", "x2", "2025-07-01T08:30:00+00:00", {"k1"}, "c1"}));
  EXPECT_EQ(calls[1].account, "p9");
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(outcome(), "");
}

TEST_F(ComposerTest, AutosaveWaitsForAPauseAndAdoptsTheId) {
  sign_in();
  mount();
  // Every change restarts the wait. Four changes a second apart take four seconds without a save,
  // and 500 ms more are enough, so the delay lies above 1000 ms and at most at 1500 ms.
  for (const char* text : {"h", "he", "hel", "hell"}) {
    type(text);
    host_.advance(1000);
  }
  EXPECT_TRUE(backend_->take().empty());
  host_.advance(500);
  auto calls = backend_->take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "hell");
  EXPECT_EQ(calls[0].account, "x1");
  ASSERT_TRUE(calls[0].extra);
  EXPECT_EQ(calls[0].extra->size(), 36u);  // a fresh draft id
  ASSERT_EQ(saved_.size(), 1u);
  // This save must name the id from the backend's answer. Keeping the id made on the client would
  // address a draft the backend knows under another name.
  type("hello");
  host_.advance(kDraftSaveDelayMs);
  calls = backend_->take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].extra, "srv-1");  // the id the backend gave
  // Whitespace only: nothing to save.
  type("   ");
  host_.advance(kDraftSaveDelayMs);
  EXPECT_TRUE(backend_->take().empty());
}

TEST_F(ComposerTest, APublishWaitsForTheDraftSaveOnItsWayBeforeDeletingTheDraft) {
  sign_in();
  mount();
  // The save is sent, and the post published while it is on its way.
  backend_->during_save = [&] {
    backend_->during_save = nullptr;
    testing::while_running([&] { host_.dispatch(button(), "click"); });
    // A publish that does not wait deletes the draft now, before the save lands.
    const auto look_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < look_until) {
      const auto sent = backend_->kinds();
      if (std::find(sent.begin(), sent.end(), "delete") != sent.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  type("The harbour");
  host_.advance(kDraftSaveDelayMs);
  host_.advance(1000);
  auto calls = backend_->take();
  // The fake records a save when its hook has returned, so the post made inside the hook is listed
  // first although the save set off before it.
  ASSERT_EQ(kinds(calls), (std::vector<std::string>{"post", "save", "delete"}));
  EXPECT_EQ(calls[2].account, "srv-1");  // the id the save was given
  EXPECT_EQ(outcome(), "Posted ✓  View");
}

TEST_F(ComposerTest, ASaveScheduledWhileTheFirstIsOnItsWayUpdatesTheDraftItMakes) {
  sign_in();
  mount();
  type("First post");
  host_.click(button());
  host_.advance(1000);
  ASSERT_EQ(outcome(), "Posted ✓  View");
  // Throws away the calls of the first post, so that the check below sees the two saves alone.
  backend_->take();
  // After a post the composition has no draft yet: the first save creates
  // one, and the text changes again while that save is on its way.
  backend_->during_save = [&] {
    // The hook starts another save itself, so it is cleared first; otherwise that save would run
    // it again.
    backend_->during_save = nullptr;
    testing::while_running([&] {
      type("Second thought, longer");
      host_.advance(kDraftSaveDelayMs);
    });
  };
  type("Second thought");
  host_.advance(kDraftSaveDelayMs);
  const auto calls = backend_->take();
  ASSERT_EQ(kinds(calls), (std::vector<std::string>{"save", "save"}));
  // After a post the next save carries no id, unlike the first save of a newly opened composer,
  // which brings a 36-character one.
  EXPECT_EQ(calls[0].extra, std::nullopt);
  EXPECT_EQ(calls[1].text, "Second thought, longer");
  EXPECT_EQ(calls[1].extra, "srv-1") << "a second draft would be made, the first left behind";
}

// The click comes 500 ms after the last change, inside the delay. The full delay then passes to
// prove that the pending save is dropped; if it still ran, it would bring back the draft just
// deleted.
TEST_F(ComposerTest, PublishWithinTheDelayDropsTheSaveAndDeletesTheDraft) {
  sign_in();
  PostComposerProps props;
  props.draft = DraftToOpen{"d1", "x1", "", {}};
  mount(props);
  type("ship it");
  host_.advance(500);
  host_.click(button());
  host_.advance(kDraftSaveDelayMs);
  auto calls = backend_->take();
  ASSERT_EQ(kinds(calls), (std::vector<std::string>{"post", "delete"}));
  EXPECT_EQ(calls[1].account, "d1");
  EXPECT_EQ(outcome(), "Posted ✓  View");
  EXPECT_EQ(*host_.get(".posts-status-ok a")->attr("href"), "https://x.com/x1/status/1");
  EXPECT_EQ(host_.get(".posts-textarea")->value, "");
  EXPECT_EQ(text_content(host_.get(".posts-count")), "0 characters");
}

// The hook runs in the middle of the first post and clicks again. The composer itself must refuse
// the second click, because the disabled attribute does not stop an event dispatched straight to
// the button.
TEST_F(ComposerTest, ADoubleClickPostsOnce) {
  sign_in();
  mount();
  type("once");
  std::string label_meanwhile;
  bool disabled_meanwhile = false;
  // A second click while the post is on its way: the page may deliver one
  // on a button it has not yet drawn disabled.
  backend_->during_post = [&] {
    testing::while_running([&] {
      label_meanwhile = text_content(button());
      disabled_meanwhile = !enabled();
      host_.dispatch(button(), "click");
    });
  };
  host_.click(button());
  EXPECT_EQ(label_meanwhile, "Posting…");
  EXPECT_TRUE(disabled_meanwhile);
  EXPECT_EQ(kinds(backend_->take()), (std::vector<std::string>{"post", "delete"}));
  EXPECT_EQ(outcome(), "Posted ✓  View");
}

// The root's handle, handed to a composer it shows while `show` holds.
struct ComposerHostProps {
  rx::Signal<bool> show;
  PostComposerProps composer;
  bool operator==(const ComposerHostProps&) const = default;
};

rx::El ComposerHost(rx::Cx& cx, const ComposerHostProps& p) {
  PostComposerProps composer = p.composer;
  // The handle belongs to this host, which stays mounted when the composer goes. Work started on
  // it therefore survives the composer's removal.
  composer.counts_owner = cx.handle();
  // Reading the signal while drawing ties this component to it, so setting `show` to false redraws
  // it without the composer.
  if (!p.show.read()) return rx::el("div");
  return rx::el("div").child(rx::component(PostComposer, std::move(composer), "PostComposer"));
}

TEST_F(ComposerTest, ARecountOutlivesAComposerClosedAsSoonAsItsPostIsQueued) {
  sign_in();
  // A copy of the fake's services, so that one function can be replaced while the rest still reach
  // the shared backend.
  auto services = std::make_shared<ComposerServices>(*testing::fake_composer_services(backend_));
  services->refresh_scheduled_counts = [](const rx::Handle& owner, const Session&, rx::Signal<ScheduledCounts> counts) {
    // The signal is passed as an argument and not captured: a coroutine keeps its parameters in
    // its own frame, while captures would die with the lambda, long before the sleep ends.
    owner.spawn([](rx::Signal<ScheduledCounts> out) -> rx::Task<void> {
      co_await rx::sleep_ms(200);  // the count's round trip
      out.set(ScheduledCounts{3, 0});
    }(counts));
  };
  rx::Signal<bool> show;
  show.set(true);
  PostComposerProps props;
  props.session = session_;
  props.scheduled_counts = counts_;
  props.services = services;
  host_.mount(rx::component(ComposerHost, ComposerHostProps{show, props}, "ComposerHost"));
  type("later");
  host_.click(host_.get_text("Schedule"));
  host_.input(host_.get(".posts-datetime"), "2025-06-20T10:00");
  host_.click(button());
  ASSERT_EQ(outcome(), "Scheduled ✓ — see Upcoming.");
  // The composer goes while the recount is still asleep. If the task belonged to the composer it
  // would end here, and the counts would never arrive.
  show.set(false);
  host_.settle();
  ASSERT_EQ(host_.find(".posts-card"), nullptr);
  host_.advance(200);
  EXPECT_EQ(counts_.peek(), (ScheduledCounts{3, 0}));
}

// Only the first chosen account, x1, gets the schedule. The second X account and the account of
// the other service are posted to straight away.
TEST_F(ComposerTest, ExtraAccountsAndCrossPostGoOutAtOnceWhenScheduling) {
  backend_->zernio_accounts = std::vector<ZernioAccount>{ZernioAccount{"z1", "youtube", "cy", "Cy", false}};
  sign_in();
  mount();
  type("  launch  ");
  host_.click(host_.get(".acct-picker-trigger"));
  // Row 0 is the preselected x1. Rows 1 and 2 add x2 and then z1, as X accounts are listed first.
  host_.click(host_.find_all(".acct-picker-row").at(1));
  host_.click(host_.find_all(".acct-picker-row").at(2));
  host_.click(host_.get_text("Schedule"));
  host_.input(host_.get(".posts-datetime"), "2025-06-20T10:00");
  host_.click(button());
  auto calls = backend_->take();
  // These calls have no order worth relying on, so they are sorted by name. Each name occurs once,
  // which makes the indexes below fixed.
  std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.what < b.what; });
  // The new composition's draft id is deleted too, saved or not.
  ASSERT_EQ(kinds(calls), (std::vector<std::string>{"counts", "delete", "post", "schedule", "zernio"}));
  EXPECT_EQ(calls[2].account, "x2");
  EXPECT_EQ(calls[2].text, "launch");
  EXPECT_EQ(calls[3], (ComposerCall{"schedule", "x1", "2025-06-20T10:00:00+00:00", {}, std::nullopt}));
  EXPECT_EQ(calls[4].keys, (std::vector<std::string>{"youtube:z1"}));
  EXPECT_EQ(outcome(), "Scheduled ✓ — see Upcoming.");
}

// With no X post to report on, the result shown is that of the cross-post. Success clears the
// text, and an error is shown word for word with the text left in place.
TEST_F(ComposerTest, ZernioOnlyWaitsForTheCrossPost) {
  backend_->x_accounts = std::vector<XAccount>{};
  backend_->zernio_accounts = std::vector<ZernioAccount>{ZernioAccount{"z1", "tiktok", "cy", "Cy", true}};
  struct Case {
    std::optional<std::string> error;
    const char* outcome;
    const char* text_after;
  };
  const Case cases[] = {{std::nullopt, "Posted ✓", ""}, {"Zernio said no", "Zernio said no", "to tiktok"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    backend_->zernio_error = c.error;
    sign_in();
    mount();
    type("to tiktok");
    host_.click(host_.get(".acct-picker-trigger"));
    // Nothing is preselected when the X list is empty, so this click ticks the account.
    host_.click(host_.get(".acct-picker-row"));
    host_.click(button());
    EXPECT_EQ(outcome(), c.outcome);
    EXPECT_EQ(host_.get(".posts-textarea")->value, c.text_after);
    host_.mount(rx::el("div"));
  }
}

// After a failure the form can be sent again as it stands. The single recorded call shows that the
// draft is not deleted either, since deleting it is reserved for a post that went out.
TEST_F(ComposerTest, AFailedPostKeepsTheForm) {
  backend_->post_error = "Your session expired — log in again.";
  sign_in();
  mount();
  type("keep me");
  host_.click(button());
  EXPECT_EQ(outcome(), "Your session expired — log in again.");
  EXPECT_EQ(host_.get(".posts-textarea")->value, "keep me");
  EXPECT_TRUE(enabled());
  EXPECT_EQ(kinds(backend_->take()), (std::vector<std::string>{"post"}));
}

TEST_F(ComposerTest, ViewLinkOnlyForWebAddresses) {
  struct Case {
    const char* url;
    bool link;
  };
  const Case cases[] = {{"https://x.com/a/status/1", true}, {"HTTP://x.com/a", true},
                        {"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    host_.mount(composer_outcome(post_status::Posted{c.url}));
    EXPECT_EQ(host_.find(".posts-status-ok a") != nullptr, c.link);
  }
}

// The order of the account lists decides, not that of the chosen ids: xa sorts before xb, yet xb
// wins because it is listed first. While X accounts are loading, xa matches nothing and z1 is
// used; an id found in neither list gives "".
TEST(ComposerRules, DraftAccountPrefersXInListOrder) {
  const AccountsLoad x = std::vector<XAccount>{x_account("xb", "b"), x_account("xa", "a")};
  const std::vector<ZernioAccount> z = {ZernioAccount{"z2", "tiktok", "", "", true},
                                        ZernioAccount{"z1", "youtube", "", "", true}};
  EXPECT_EQ(draft_account(x, z, {"xa", "xb", "z1"}), "xb");
  EXPECT_EQ(draft_account(x, z, {"z1", "z2"}), "z2");
  EXPECT_EQ(draft_account(load::Loading{}, z, {"xa", "z1"}), "z1");
  EXPECT_EQ(draft_account(x, z, {"gone"}), "");
}

}  // namespace
}  // namespace tv

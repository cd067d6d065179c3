// The root's X drafts with a fake cache and fetch on a headless host: the
// cache first, a fetch per session change while signed in, failures that
// keep the list, and the reload after a workspace switch that an older
// fetch can no longer undo, nor a fetch that a save here overtook.

#include "ui/shell/x_drafts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <map>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

Draft draft(const std::string& id) {
  Draft d;
  d.id = id;
  d.text = "text of " + id;
  return d;
}

// The fake backend and cache, per workspace.
struct FakeDrafts {
  std::string workspace = "w1";
  std::map<std::string, std::vector<Draft>> cache;
  std::map<std::string, base::Result<std::vector<Draft>>> server;
  std::atomic<int> fetches{0};
  // Saves and deletes made here, as the cache counts them.
  std::atomic<std::uint64_t> changes_here{0};
  bool throws = false;
  // When set, the next fetch says it started, then waits to be released.
  struct Hold {
    std::promise<void> started, release;
  };
  std::shared_ptr<Hold> hold;

  DraftsSource source() {
    DraftsSource s;
    s.read_cache = [this] { return cache[workspace]; };
    s.changes_here = [this] { return changes_here.load(); };
    s.fetch = [this](const Session&) -> base::Result<std::vector<Draft>> {
      const std::string asked_for = workspace;
      ++fetches;
      if (throws) throw std::runtime_error("boom");
      if (auto h = std::exchange(hold, nullptr)) {
        h->started.set_value();
        h->release.get_future().wait();
      }
      auto it = server.find(asked_for);
      return it == server.end() ? base::Result<std::vector<Draft>>(base::Error("HTTP 500"))
                                : it->second;
    };
    return s;
  }
};

struct Root {
  FakeDrafts* fake = nullptr;
  rx::Signal<std::optional<Session>> session;
  rx::Signal<std::vector<Draft>> x_drafts;
  std::function<void()> reload;
  // Told of every value the list takes, on the loop.
  std::function<void(const std::vector<Draft>&)> on_drafts;
};
Root* g_root = nullptr;

rx::El RootWithDrafts(rx::Cx& cx) {
  Root& r = *g_root;
  auto x_drafts = cx.once([&] { return rx::Signal<std::vector<Draft>>(initial_x_drafts(r.fake->source())); });
  r.x_drafts = x_drafts;
  r.reload = use_x_drafts(cx, r.session, x_drafts, r.fake->source());
  cx.effect([&r, x_drafts] {
    const auto& value = x_drafts.read();
    if (r.on_drafts) r.on_drafts(value);
  });
  return rx::el("div");
}

Session signed_in(const std::string& token = "d1") {
  Session s;
  s.device_token = token;
  s.refresh_token = "r";
  return s;
}

class XDraftsTest : public ::testing::Test {
 protected:
  XDraftsTest() {
    root_.fake = &fake_;
    g_root = &root_;
  }
  ~XDraftsTest() override { g_root = nullptr; }

  FakeDrafts fake_;
  Root root_;
  rx::headless::HeadlessHost host_;
};

TEST_F(XDraftsTest, CacheFirstThenAFetchPerSessionChange) {
  fake_.cache["w1"] = {draft("cached")};
  fake_.server.emplace("w1", std::vector<Draft>{draft("a"), draft("b")});
  host_.mount(rx::component(RootWithDrafts));
  // Signed out: the cache and no fetch.
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{draft("cached")});
  EXPECT_EQ(fake_.fetches.load(), 0);

  root_.session.set(signed_in());
  host_.settle();
  EXPECT_EQ(fake_.fetches.load(), 1);
  EXPECT_EQ(root_.x_drafts.peek(), (std::vector<Draft>{draft("a"), draft("b")}));

  // A token refresh fetches again; signing out fetches nothing and keeps the list.
  root_.session.set(signed_in("d2"));
  host_.settle();
  EXPECT_EQ(fake_.fetches.load(), 2);
  root_.session.set(std::nullopt);
  host_.settle();
  EXPECT_EQ(fake_.fetches.load(), 2);
  EXPECT_EQ(root_.x_drafts.peek().size(), 2u);
}

TEST_F(XDraftsTest, FailedFetchesKeepTheList) {
  fake_.cache["w1"] = {draft("cached")};
  host_.mount(rx::component(RootWithDrafts));
  for (const auto& failure : {base::Error("Your session expired — log in again."),
                              base::Error("Couldn't load drafts (HTTP 500)."),
                              base::Error("parse drafts response: garbage")}) {
    fake_.server.insert_or_assign("w1", base::Result<std::vector<Draft>>(failure));
    root_.session.set(signed_in());
    host_.settle();
    EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{draft("cached")}) << failure.message();
  }
  // A fetch that throws on the pool is a failed job: the list stays too.
  fake_.throws = true;
  root_.session.set(signed_in("d3"));
  host_.settle();
  EXPECT_EQ(fake_.fetches.load(), 4);
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{draft("cached")});
}

TEST_F(XDraftsTest, WorkspaceSwitchReloadsAndAnOlderFetchIsDropped) {
  fake_.cache = {{"w1", {draft("w1-cached")}}, {"w2", {draft("w2-cached")}}};
  fake_.server.emplace("w1", std::vector<Draft>{draft("w1-server")});
  fake_.server.emplace("w2", std::vector<Draft>{draft("w2-server")});
  root_.session.set(signed_in());
  host_.mount(rx::component(RootWithDrafts));
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{draft("w1-server")});

  // A token refresh starts a fetch of w1 that is slow to answer...
  auto hold = std::make_shared<FakeDrafts::Hold>();
  fake_.hold = hold;
  root_.session.set(signed_in("d2"));
  host_.loop().run_ready();
  hold->started.get_future().wait();
  // ...and the user switches to w2 meanwhile: its cache at once, then its
  // fetch. The w1 fetch answers only after w2's list is shown.
  fake_.workspace = "w2";
  root_.on_drafts = [hold](const std::vector<Draft>& shown) {
    if (shown == std::vector<Draft>{draft("w2-server")}) hold->release.set_value();
  };
  root_.reload();
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{draft("w2-cached")});
  host_.settle();
  EXPECT_EQ(fake_.fetches.load(), 3);
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{draft("w2-server")});
}

TEST_F(XDraftsTest, ASaveAnsweredWhileAFetchWasOnItsWayStaysListed) {
  fake_.server.emplace("w1", std::vector<Draft>{draft("a")});
  root_.session.set(signed_in());
  host_.mount(rx::component(RootWithDrafts));
  ASSERT_EQ(root_.x_drafts.peek(), std::vector<Draft>{draft("a")});

  // A fetch goes out and the backend takes its list before the save below...
  auto hold = std::make_shared<FakeDrafts::Hold>();
  fake_.hold = hold;
  root_.session.set(signed_in("d2"));
  host_.loop().run_ready();
  hold->started.get_future().wait();
  // ...which is answered first: the cache and the list get the new draft.
  fake_.cache["w1"] = {draft("saved"), draft("a")};
  ++fake_.changes_here;
  *root_.x_drafts.write() = {draft("saved"), draft("a")};
  hold->release.set_value();
  host_.settle();
  EXPECT_EQ(root_.x_drafts.peek(), (std::vector<Draft>{draft("saved"), draft("a")}));
}

}  // namespace
}  // namespace tv

// The root's X drafts with the real cache and fetch against the local
// backend: the workspace's cache first, then the backend's list (which
// rewrites the cache), a failed fetch that keeps the list, and a workspace
// switch that reads the other workspace's cache before its own fetch.

#include <gtest/gtest.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/social/drafts.h"
#include "app/workspaces.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/shell/x_drafts.h"

namespace tv {
namespace {

using Json = base::json::Json;

constexpr const char* kEmail = "ana@example.com";
constexpr const char* kW1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* kW2 = "22222222-2222-4222-8222-222222222222";

// The text comes from the id and both timestamps are fixed, so two drafts built from the same id
// compare equal: "w1-a" always carries "text of w1-a". That lets the checks below compare whole
// lists.
Draft backend_draft(const std::string& id) {
  return {id, "acc-1", "text of " + id, {}, std::nullopt, "2026-01-01T00:00:00.000Z",
          "2026-01-01T00:00:00.000Z"};
}

// image_keys and video_key are written as empty and null whatever the draft holds, which matches
// what backend_draft builds. A draft with media would not survive the round trip.
Json as_json(const Draft& d) {
  return {{"id", d.id},           {"x_account_id", d.x_account_id}, {"text", d.text},
          {"image_keys", Json::array()}, {"video_key", nullptr},
          {"created_at", d.created_at}, {"updated_at", d.updated_at}};
}

struct BackendRoot {
  rx::Signal<std::optional<Session>> session;
  rx::Signal<std::vector<Draft>> x_drafts;
  std::function<void()> reload;
};
// The component function receives only its Cx, so it reaches the fixture's root through this
// pointer. The fixture must set it before anything is mounted.
BackendRoot* g_backend_root = nullptr;

rx::El BackendRootWithDrafts(rx::Cx& cx) {
  BackendRoot& r = *g_backend_root;
  // once runs this on the first render only, so the cache has to be on disk before mount. The
  // signal is then handed to the root, where the test can peek at it.
  auto x_drafts = cx.once([] { return rx::Signal<std::vector<Draft>>(initial_x_drafts()); });
  r.x_drafts = x_drafts;
  r.reload = use_x_drafts(cx, r.session, x_drafts);
  return rx::el("div");
}

class XDraftsAgainstBackend : public ::testing::Test {
 protected:
  XDraftsAgainstBackend() {
    backend_test::sign_in_this_device(backend_, kEmail);
    g_backend_root = &root_;
  }
  ~XDraftsAgainstBackend() override { g_backend_root = nullptr; }

  void seed(const char* workspace, const std::vector<Draft>& drafts) {
    Json list = Json::array();
    for (const auto& d : drafts) list.push_back(as_json(d));
    backend_.control("POST", "/_control/social",
                     Json{{"email", kEmail}, {"workspace_uuid", workspace}, {"drafts", list}});
  }
  // Writes a workspace's cache while it is current.
  void cache(const char* workspace, const std::vector<Draft>& drafts) {
    // write_drafts_cache takes no workspace, so the target has to be made current first. It stays
    // current afterwards.
    ASSERT_TRUE(set_current_workspace(workspace).ok());
    write_drafts_cache(drafts);
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  BackendRoot root_;
  rx::headless::HeadlessHost host_;
};

TEST_F(XDraftsAgainstBackend, CacheThenBackendThenTheOtherWorkspace) {
  // kW1 is cached last so that it is the current workspace at mount.
  cache(kW2, {backend_draft("w2-cached")});
  cache(kW1, {backend_draft("w1-cached")});
  seed(kW1, {backend_draft("w1-a"), backend_draft("w1-b")});
  seed(kW2, {backend_draft("w2-server")});

  host_.mount(rx::component(BackendRootWithDrafts));
  // No session is set yet, so this list can only have come from the cache.
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{backend_draft("w1-cached")});

  root_.session.set(load_session());
  host_.settle();
  EXPECT_EQ(root_.x_drafts.peek(),
            (std::vector<Draft>{backend_draft("w1-a"), backend_draft("w1-b")}));
  EXPECT_EQ(read_drafts_cache(),
            (std::vector<Draft>{backend_draft("w1-a"), backend_draft("w1-b")}));

  // A refused load keeps what is shown, and the cache.
  backend_.script("GET", "/api/x/drafts", {.status = 500, .body = "{}"});
  // The stored session is copied and only its email altered, so the signal sees a new value while
  // the tokens stay as they were.
  Session refreshed = *load_session();
  refreshed.email = "changed so the session signal fires";
  root_.session.set(refreshed);
  host_.settle();
  // Two requests show that the refused load really went out, so the unchanged list below isn't
  // just a fetch that never ran.
  EXPECT_EQ(backend_.requests_to("/api/x/drafts").size(), 2u);
  EXPECT_EQ(root_.x_drafts.peek(),
            (std::vector<Draft>{backend_draft("w1-a"), backend_draft("w1-b")}));

  ASSERT_TRUE(set_current_workspace(kW2).ok());
  root_.reload();
  // Nothing settles between reload and this check: the other workspace's cache must be shown
  // before reload returns.
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{backend_draft("w2-cached")});
  host_.settle();
  EXPECT_EQ(root_.x_drafts.peek(), std::vector<Draft>{backend_draft("w2-server")});
  EXPECT_EQ(backend_.requests_to("/api/x/drafts").back().query,
            std::string("workspace_uuid=") + kW2);
}

}  // namespace
}  // namespace tv

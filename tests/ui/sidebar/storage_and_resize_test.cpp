/*
 * Checks the storage figure in the sidebar footer and the dragging of the sidebar's edge. Two
 * plain tables pin the caption text and the sum taken from a cloud listing. StorageTest mounts the
 * sidebar over a local backend, drives it through FakeRoot's signals and virtual time, then reads
 * the caption and counts the list requests. ResizeTest plays the part of the page script: a
 * mousedown starts an eval, and the numbers sent to it are widths until -1 ends the drag and
 * saves.
 */
#include <gtest/gtest.h>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/preferences.h"
#include "app/sync/sync_status.h"
#include "app/workspaces.h"
#include "sidebar_fixture.h"

namespace tv {
namespace {

using backend_test::Json;
using rx::headless::HeadlessHost;
using rx::headless::text_content;
using sidebar_test::FakeRoot;

// The device flag picks the figure. Without it the cloud sum wins, even a known 0, and the local
// size stands in only when the cloud sum is absent. With it only the local size counts, so a cloud
// figure alone gives a dash. Units are powers of 1024: 5,000,000,000 / 1024^3 is 4.66, shown as
// 4.7 GB.
TEST(StorageCaption, CaptionTable) {
  const std::optional<std::uint64_t> none;
  struct Case {
    bool device;
    std::optional<std::uint64_t> local, cloud;
    const char* caption;
  } cases[] = {
      {false, none, none, "— of 1 TB used"},
      {false, 5'000'000'000, none, "4.7 GB of 1 TB used"},
      {false, 5'000'000'000, 0, "0 B of 1 TB used"},
      {false, none, 1'750'000'000, "1.6 GB of 1 TB used"},
      // A library of a few megabytes reads as Preferences shows it, not "0.0".
      {false, none, 9'542'000, "9.1 MB of 1 TB used"},
      {true, none, 1'750'000'000, "— used on this device"},
      {true, 123'456'789, none, "117.7 MB used on this device"},
  };
  for (const Case& c : cases) EXPECT_EQ(storage_caption(c.device, c.local, c.cloud), c.caption);
}

// Absent and zero differ: a status of 500, unparsable text or an "objects" that is no array gives
// no sum, while an empty array gives 0. Inside the array an entry without a non-negative integer
// size adds nothing and does not spoil the rest, so the third row sums to its final 2.
TEST(StorageCaption, CloudReplyTable) {
  const std::optional<std::uint64_t> none;
  struct Case {
    std::uint16_t status;
    const char* body;
    std::optional<std::uint64_t> sum;
  } cases[] = {
      {200, R"({"objects":[]})", 0},
      {200, R"({"objects":[{"size":1500000000},{"size":250000000}]})", 1'750'000'000},
      {200, R"({"objects":[{"size":12.5},{"size":-3},{"size":"7"},{"relpath":"a"},5,{"size":2}]})", 2},
      {200, R"({"objects":[{"size":18446744073709551615},{"size":18446744073709551615},{"size":3}]})",
       18446744073709551615ull},  // saturates, never wraps to a small figure
      {200, R"({"objects":[{"size":1e300}]})", 0},
      {500, R"({"objects":[]})", none},
      {200, "not json", none},
      {200, "[]", none},
      {200, R"({"objects":{}})", none},
      {200, R"({"other":[]})", none},
  };
  for (const Case& c : cases) EXPECT_EQ(cloud_usage_from_reply(c.status, c.body), c.sum) << c.body;
}

class StorageTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so home_ is already in place when the workspace is
  // written.
  StorageTest() { workspace_ = create_default_workspace(); }
  // The session is stored before the signal is set, so whatever reacts to the signal finds it on
  // disk as well. A failed ASSERT leaves only this helper; the calling test goes on.
  void sign_in() {
    Json reply = backend_.create_session("ana@example.com", *read_hardware_uuid());
    Session s{reply["device_token"], reply["refresh_token"], "ana@example.com", std::nullopt, std::nullopt};
    ASSERT_TRUE(save_session(s).ok());
    root_.session.set(s);
  }
  // A later call for the same workspace does not add to the earlier one: a.mp4 placed twice, the
  // second time with b.mp4, is expected to give 2,000,000,000 bytes (1.9 GB), not 3,500,000,000.
  void place(const std::string& workspace, Json objects) {
    backend_.control("POST", "/_control/sync-objects",
                     Json{{"email", "ana@example.com"}, {"workspace_uuid", workspace}, {"objects", objects}});
  }
  std::string caption() { return text_content(host_.get(".chrome-footer-text")); }

  // Order matters: home_ is built first and destroyed last, and host_ goes before root_, whose
  // signals the mounted sidebar uses.
  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  std::string workspace_;
  FakeRoot root_;
  HeadlessHost host_;
};

TEST_F(StorageTest, TheFooterShowsTheBackendsSumAndToggles) {
  // The local 2,000,000,000 bytes read as 1.9 GB and the cloud's 1,750,000,000 as 1.6 GB, so the
  // caption tells which source it came from.
  root_.local.set(2'000'000'000);
  place(workspace_, Json::array({{{"relpath", "a.mp4"}, {"size", 1'500'000'000}},
                                 {{"relpath", "b.mp4"}, {"size", 250'000'000}}}));
  sidebar_test::mount(host_, root_);
  // Signed out: the cloud caption falls back to the local figure.
  EXPECT_EQ(caption(), "1.9 GB of 1 TB used");
  sign_in();
  host_.settle();
  EXPECT_EQ(caption(), "1.6 GB of 1 TB used");
  auto requests = backend_.requests_to("/api/workspaces/sync/list");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "{\"workspace_uuid\":\"" + workspace_ + "\"}");
  host_.click(host_.get(".chrome-footer-btn"));
  EXPECT_EQ(caption(), "1.9 GB used on this device");
  host_.click(host_.get(".chrome-footer-btn"));
  EXPECT_EQ(caption(), "1.6 GB of 1 TB used");

  // A failed fetch after a workspace change keeps the previous figure.
  backend_test::ScriptedReply broken;
  broken.status = 500;
  backend_.script("POST", "/api/workspaces/sync/list", broken);
  const std::string other = *create_workspace("Other");
  ASSERT_TRUE(set_current_workspace(other).ok());
  root_.workspace_changed.set(1);
  host_.settle();
  // The count shows that a second request was really made; the unchanged caption alone could also
  // mean that nothing was asked.
  EXPECT_EQ(backend_.requests_to("/api/workspaces/sync/list").size(), 2u);
  EXPECT_EQ(caption(), "1.6 GB of 1 TB used");
  // Signing out clears the cloud figure.
  root_.session.set(std::nullopt);
  host_.settle();
  EXPECT_EQ(caption(), "1.9 GB of 1 TB used");
}

TEST_F(StorageTest, TheCloudFigureIsReadAgainWhenASyncThatMovedFilesEnds) {
  place(workspace_, Json::array({{{"relpath", "a.mp4"}, {"size", 1'500'000'000}}}));
  sidebar_test::mount(host_, root_);
  sign_in();
  host_.settle();
  EXPECT_EQ(caption(), "1.4 GB of 1 TB used");
  // An upload runs for a few ticks; the figure is not fetched meanwhile.
  place(workspace_, Json::array({{{"relpath", "a.mp4"}, {"size", 1'500'000'000}},
                                 {{"relpath", "b.mp4"}, {"size", 500'000'000}}}));
  // No signal is set here, so virtual time has to pass before the sidebar can notice the new
  // phase.
  root_.phase = static_cast<std::uint8_t>(SyncPhase::Uploading);
  host_.advance(3000);
  host_.settle();
  EXPECT_EQ(backend_.requests_to("/api/workspaces/sync/list").size(), 1u);
  // It ends: the sum is read once more, and idle ticks after it read nothing.
  root_.phase = static_cast<std::uint8_t>(SyncPhase::Idle);
  host_.advance(3000);
  host_.settle();
  EXPECT_EQ(caption(), "1.9 GB of 1 TB used");
  EXPECT_EQ(backend_.requests_to("/api/workspaces/sync/list").size(), 2u);
}

class ResizeTest : public ::testing::Test {
 protected:
  // The mousedown starts a new eval, so the last id belongs to this drag. Messages for the drag
  // must go to that id.
  int start_drag() {
    host_.dispatch(host_.get(".sidebar-resize-handle"), "mousedown");
    return host_.eval_ids().back();
  }
  std::string style() { return *host_.get(".sidebar")->attr("style"); }
  testsupport::TempHome home_;
  testsupport::DiagCapture diag_;
  FakeRoot root_;
  HeadlessHost host_;
};

TEST_F(ResizeTest, WidthsFollowTheDragAndTheReleaseSavesOnlyTheWidth) {
  testsupport::write_text(
      home_.path() / "Library/Application Support/Tessarvolde/user-preferences.json",
      R"({"sidebar_width": 12.5, "disk_quota_gb": 40, "current_workspace": "ws-1"})");
  root_.width.set(200);
  sidebar_test::mount(host_, root_);
  const int drag = start_drag();
  EXPECT_NE(host_.eval_source(drag).find("const startWidth = 200;"), std::string::npos);
  // Only -1 means release: the 480 after 0 and -7 still takes effect, so neither of them ended the
  // drag.
  for (int w : {250, 0, -7, 480}) host_.eval_send(drag, Json(w));
  EXPECT_EQ(style(), "width: 480px;");
  host_.eval_send(drag, Json(-1));
  // The stored width of 12.5 is replaced by 480, while the quota and the workspace id written
  // beside it survive the save.
  EXPECT_EQ(read_root_prefs(), (RootPrefs{480, 40, "ws-1"}));
  // The drag is over: later messages change nothing.
  host_.eval_send(drag, Json(300));
  EXPECT_EQ(style(), "width: 480px;");
}

TEST_F(ResizeTest, AMessageThatIsNoInt32EndsTheDragWithoutSaving) {
  sidebar_test::mount(host_, root_);
  // 4294967296 is 2^32, which would become 0 if it were cut down to 32 bits instead of being
  // refused.
  const Json bad[] = {Json("wide"), Json(12.5), Json(4294967296ll), Json::object(), Json(nullptr)};
  for (const Json& b : bad) {
    const int drag = start_drag();
    host_.eval_send(drag, Json(300));
    host_.eval_send(drag, b);
    // The bad message has already ended the drag, so this release must not save. The 300 stays on
    // screen but never reaches the preferences.
    host_.eval_send(drag, Json(-1));
    EXPECT_EQ(style(), "width: 300px;") << b.dump();
    EXPECT_FALSE(read_root_prefs().sidebar_width.has_value()) << b.dump();
    // Back to 200, so that the 300 in the next round is a real change again.
    root_.width.set(200);
    host_.settle();
  }
}

TEST_F(ResizeTest, APressAndReleaseSavesTheCurrentWidthOnce) {
  root_.width.set(320);
  sidebar_test::mount(host_, root_);
  host_.eval_send(start_drag(), Json(-1));
  EXPECT_EQ(read_root_prefs().sidebar_width, 320u);
}

}  // namespace
}  // namespace tv

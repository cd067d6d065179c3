/*
 * Checks the sidebar parts that report background state: the importing pill, the update pill and
 * the footer's sync dot. Videos are written to a temporary library with chosen stages pending, and
 * the counting and dot rules are tested directly as well as through a mounted sidebar. Downloads,
 * sync phase, session file and online flag send no signal here, so those tests advance the virtual
 * clock for the sidebar to notice them. The update pill instead follows a signal and runs against
 * a fake installer.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/backend/online.h"
#include "app/workspaces.h"
#include "base/first_paint_gate.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "sidebar_fixture.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;
using sidebar_test::FakeRoot;

constexpr const char* kA = "11111111-1111-4111-8111-111111111111";
constexpr const char* kB = "22222222-2222-4222-8222-222222222222";
constexpr const char* kDl = "33333333-3333-4333-8333-333333333333";

class StatusRowsTest : public ::testing::Test {
 protected:
  StatusRowsTest() { create_default_workspace(); }
  // A video whose stages are all done, except `pending` when given.
  void add_video(const std::string& uuid, std::optional<ImportStage> pending, bool record = true) {
    // The folder and the file both carry the uuid, which is how a running download can be matched
    // to its folder.
    const auto file = *original_videos_dir() / uuid / (uuid + ".mp4");
    testsupport::write_text(file, "v");
    if (!record) return;
    VideoInfo info;
    info.uuid = uuid;
    info.original_filename = "a.mp4";
    info.imported_at_unix = 1;
    for (auto s : {ImportStage::Downloading, ImportStage::Scenes, ImportStage::Faces,
                   ImportStage::Transcribing, ImportStage::Clips, ImportStage::ClipTitles})
      stage_status(info.import_status, s) = StepStatus::done();
    // Faces is skipped rather than done, so a video with no pending stage also shows that a
    // skipped stage counts as finished.
    info.import_status.faces = StepStatus::skipped("no faces");
    // This comes last so that the requested stage overrides the values set above, Faces included.
    if (pending) stage_status(info.import_status, *pending) = StepStatus::pending();
    ASSERT_TRUE(write_video_info(file, info).ok());
  }
  testsupport::TempHome home_;
  FakeRoot root_;
  HeadlessHost host_;
};

TEST_F(StatusRowsTest, ImportCountTable) {
  add_video(kA, std::nullopt);
  EXPECT_EQ(import_count({}), 0u);
  add_video(kB, ImportStage::ClipTitles);
  // Two downloads plus the one video with a pending stage make 3; the finished video adds nothing.
  EXPECT_EQ(import_count({"dl-1", "dl-2"}), 3u);
  // A running download's folder in the library counts once, not twice.
  add_video(kDl, ImportStage::Downloading);
  // kB and kDl are both pending in the library, and kDl is also passed as a download: 2, not 3.
  // Without the download the folder still counts, so the next line gives 2 as well.
  EXPECT_EQ(import_count({kDl}), 2u);
  EXPECT_EQ(import_count({}), 2u);
  // A folder without a readable record has pending stages.
  std::filesystem::remove(*video_info_path(*original_videos_dir() / kA / (std::string(kA) + ".mp4")));
  // kA was finished until its record went; now it joins kB and kDl.
  EXPECT_EQ(import_count({}), 3u);
}

TEST_F(StatusRowsTest, ImportingPillShowsTheCountAndNavigates) {
  add_video(kA, std::nullopt);
  sidebar_test::mount(host_, root_);
  EXPECT_EQ(host_.find(".imports-pill"), nullptr);
  root_.downloads = {"dl-1"};
  add_video(kB, ImportStage::ClipTitles);
  host_.advance(1000);  // the tick brings the pill within a second
  auto* pill = host_.get(".sidebar-item.imports-pill");
  // One running download plus kB's pending stage.
  EXPECT_EQ(text_content(rx::headless::query(pill, ".sidebar-badge")), "2");
  EXPECT_EQ(*pill->attr("class"), "sidebar-item imports-pill");
  root_.video_open = true;
  host_.click(pill);
  EXPECT_EQ(root_.view.peek(), 8);
  EXPECT_FALSE(root_.video_open);
  EXPECT_EQ(*host_.get(".sidebar-item.imports-pill")->attr("class"), "sidebar-item imports-pill active");
}

// The listing reads every video's record: at start it waits for the first
// screen, and the pill comes with the listing after it.
TEST_F(StatusRowsTest, ImportingPillWaitsForTheFirstScreen) {
  add_video(kB, ImportStage::ClipTitles);
  base::first_paint_gate().hold();
  // Opens the gate even when an ASSERT returns early, since a gate left held would reach into
  // later tests. On the normal path it is simply opened a second time.
  struct OpenAtEnd {
    ~OpenAtEnd() { base::first_paint_gate().open(); }
  } open_at_end;
  sidebar_test::mount(host_, root_);
  // Three seconds are well past the one-second tick that brings the pill elsewhere, so only the
  // gate can be holding it back.
  host_.advance(3000);
  EXPECT_EQ(host_.find(".imports-pill"), nullptr);
  base::first_paint_gate().open();
  host_.settle();
  ASSERT_NE(host_.find(".imports-pill"), nullptr);
  EXPECT_EQ(text_content(host_.get(".imports-pill .sidebar-badge")), "1");
}

struct FakeInstall {
  bool self = false;
  std::vector<std::string> updates;
  std::vector<std::string> opened;
  UpdateHooks hooks() {
    UpdateHooks h;
    h.can_self_update = [this] { return self; };
    // Records the link and then always fails, so a self-updating install is forced onto the
    // fallback. The nested error is what gives "download failed: HTTP 404" in the log.
    h.self_update = [this](const std::string& url) {
      updates.push_back(url);
      return base::Error("download failed", base::Error("HTTP 404"));
    };
    h.open_url = [this](const std::string& url) { opened.push_back(url); };
    return h;
  }
};

TEST_F(StatusRowsTest, UpdatePillTable) {
  struct Case {
    bool self;
    const char* label;
    const char* tip;
    std::vector<std::string> updates;
  } cases[] = {
      {true, "Update to v0.11.0 & Restart →", "Download, install, and relaunch", {"https://x/u.zip"}},
      {false, "Update to v0.11.0 →", "Download the new Tessarvolde build", {}},
  };
  for (const Case& c : cases) {
    testsupport::DiagCapture diag;
    // The hooks point into install, so it is declared before the root and host and destroyed after
    // them.
    FakeInstall install;
    install.self = c.self;
    FakeRoot root;
    root.hooks = install.hooks();
    HeadlessHost host;
    sidebar_test::mount(host, root);
    EXPECT_EQ(host.find(".update-pill"), nullptr);
    root.update.set(Manifest{"0.11.0", "https://x/u.zip"});
    host.settle();
    auto* pill = host.get(".update-pill");
    EXPECT_EQ(text_content(pill), c.label);
    EXPECT_EQ(*pill->attr("title"), c.tip);
    host.click(pill);
    // The click settled the loop, which waits for the blocking job.
    EXPECT_EQ(install.updates, c.updates);
    // Either way the download link ends up opened: directly, or as the
    // fallback after a failed self-update.
    EXPECT_EQ(install.opened, std::vector<std::string>{"https://x/u.zip"});
    // Only the self-updating case attempts an install, so only that one may log a failure.
    EXPECT_EQ(diag.contains("[updater] self-update failed: download failed: HTTP 404"), c.self);
  }
}

// A missing session or being offline wins over any phase. With both present, phases 1 to 3 are
// syncing, 4 is offline, and others such as 0 and the unlisted 9 count as synced.
TEST(SyncDot, StateTable) {
  struct Case {
    bool session, online;
    std::uint8_t phase;
    SyncDot dot;
  } cases[] = {
      {true, true, 0, SyncDot::Synced},   {true, false, 0, SyncDot::Offline},
      {true, true, 4, SyncDot::Offline},  {false, true, 2, SyncDot::Offline},
      {true, true, 2, SyncDot::Syncing},  {true, true, 3, SyncDot::Syncing},
      {true, true, 1, SyncDot::Syncing},  {true, true, 9, SyncDot::Synced},
  };
  for (const Case& c : cases) EXPECT_EQ(sync_dot(c.session, c.online, c.phase), c.dot);
}

TEST_F(StatusRowsTest, FooterDotFollowsTheSessionFileAndOnline) {
  sidebar_test::mount(host_, root_);
  // Joins class and title so that one comparison catches a dot whose colour and tooltip disagree.
  auto dot = [&] { return *host_.get(".ws-dot")->attr("class") + "|" + *host_.get(".ws-dot")->attr("title"); };
  EXPECT_EQ(dot(), "ws-dot is-offline|Offline");
  // The session goes to the file only; root_.session stays empty, so the dot must be reading the
  // file.
  ASSERT_TRUE(save_session(Session{"dt", "rt", std::nullopt, std::nullopt, std::nullopt}).ok());
  host_.advance(1000);
  EXPECT_EQ(dot(), "ws-dot is-synced|Synced");
  root_.phase = 2;
  host_.advance(1000);
  EXPECT_EQ(dot(), "ws-dot is-syncing|Syncing");
  ONLINE.store(false);
  host_.advance(1000);
  EXPECT_EQ(dot(), "ws-dot is-offline|Offline");
  // ONLINE is shared by the whole process, so it is put back for later tests. The checks after it
  // was cleared are EXPECTs, which don't return early and skip this.
  ONLINE.store(true);
}

}  // namespace
}  // namespace tv

/*
 * Checks where the media folders of the current workspace lie, that asking for one creates it, and
 * which requests fail. The workspace is shared state: set_current_workspace must succeed before a
 * builder can return a path, and a later call moves the results to another workspace. Each test
 * has a temporary home.
 */
#include "media/library/folders.h"

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdA = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* kIdB = "bbbbbbbb-2222-4222-8222-222222222222";

class FoldersTest : public ::testing::Test {
 protected:
  // Spells the layout out by hand instead of asking the code under test, so a changed location
  // makes the tests fail.
  fs::path ws(const std::string& id) const {
    return home_.path() / "Library/Application Support/Tessarvolde/workspaces" / id;
  }
  testsupport::TempHome home_;
};

TEST_F(FoldersTest, SignedOutEveryBuilderFailsAndNothingIsCreated) {
  const std::string tmp_probe = "/tmp/vvvv-signed-out-probe";
  // A leftover from an earlier run would make the final check fail, so it is removed first.
  fs::remove_all(tmp_probe);
  for (auto r : {original_videos_dir(), clips_dir(), video_clips_dir("v"),
                 clip_dir("vvvv-signed-out-probe", "c"), images_dir(), audios_dir()}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "no current workspace (signed out)");
  }
  EXPECT_FALSE(fs::exists(tmp_probe));
}

TEST_F(FoldersTest, FoldersFollowTheCurrentWorkspace) {
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  EXPECT_EQ(*original_videos_dir(), ws(kIdA) / "original-videos");
  EXPECT_EQ(*clips_dir(), ws(kIdA) / "clips");
  EXPECT_EQ(*video_clips_dir("v1"), ws(kIdA) / "clips/v1");
  EXPECT_EQ(*clip_dir("v1", "c1"), ws(kIdA) / "clips/v1/c1");
  EXPECT_TRUE(fs::is_directory(ws(kIdA) / "clips/v1/c1"));
  EXPECT_TRUE(fs::is_directory(ws(kIdA) / "original-videos"));
  EXPECT_EQ(*images_dir(), ws(kIdA) / "images");
  EXPECT_EQ(*audios_dir(), ws(kIdA) / "audios");
  EXPECT_TRUE(fs::is_directory(ws(kIdA) / "audios"));

  // The same ids now lead into the other workspace, so a builder must look the workspace up on
  // each call.
  ASSERT_TRUE(set_current_workspace(kIdB).ok());
  EXPECT_EQ(*clip_dir("v1", "c1"), ws(kIdB) / "clips/v1/c1");
}

// An id has to be a single plain path component: empty ones, dots and slashes are refused.
TEST_F(FoldersTest, IdsThatLeaveTheClipsTreeAreRefused) {
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  for (auto [video, clip] :
       {std::pair{"..", "c"}, {"v", ".."}, {"a/b", "c"}, {"v", ""}, {".", "c"}, {"v", "../../x"}}) {
    auto r = clip_dir(video, clip);
    ASSERT_FALSE(r.ok()) << video << " " << clip;
    EXPECT_EQ(r.error().message().rfind("invalid id: ", 0), 0u);
  }
  EXPECT_FALSE(video_clips_dir("..").ok());
  // From clips/v, the id ../../x would have led to x directly in the workspace.
  EXPECT_FALSE(fs::exists(ws(kIdA) / "x"));
}

TEST_F(FoldersTest, UnwritableWorkspaceReportsMkdir) {
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  testsupport::write_text(ws(kIdA) / "clips", "a file where the folder belongs");
  auto r = clip_dir("v", "c");
  ASSERT_FALSE(r.ok());
  // The message names clips, the level that could not be made, although clips/v/c was asked for.
  EXPECT_EQ(r.error().message(), "mkdir " + (ws(kIdA) / "clips").string());
  testsupport::write_text(ws(kIdA) / "images", "a file where the folder belongs");
  auto images = images_dir();
  ASSERT_FALSE(images.ok());
  EXPECT_EQ(images.error().message(), "mkdir " + (ws(kIdA) / "images").string());
}

}  // namespace
}  // namespace tv

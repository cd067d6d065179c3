#include "app/sync/folder_watcher.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits for a change, bounded; a quiet spell drains nothing.
bool changed(FolderWatcher& w) {
  for (int i = 0; i < 60; ++i)
    if (w.wait_for_change(1s)) return true;
  return false;
}

TEST(FolderWatcher, SeesChangesAtAnyDepthIncludingFoldersMadeLater) {
  testsupport::TempDir dir;
  const fs::path root = dir.path() / "ws";
  fs::create_directories(root / "clips/a");
  fs::create_directories(root / ".hidden");
  auto watcher = FolderWatcher::start(root);
  ASSERT_TRUE(watcher.ok()) << watcher.error().chain();
  auto& w = **watcher;
  EXPECT_EQ(w.watched_folders(), 3u);  // the hidden folder is left out

  testsupport::write_text(root / "clips/a/clip.json", "{}");
  EXPECT_TRUE(changed(w));

  fs::create_directories(root / "images/new");
  EXPECT_TRUE(changed(w));
  // The inner folder may be reported in a later batch than its parent.
  for (int i = 0; i < 600 && w.watched_folders() < 5; ++i) w.wait_for_change(100ms);
  EXPECT_EQ(w.watched_folders(), 5u);
  testsupport::write_text(root / "images/new/a.png", "png");
  EXPECT_TRUE(changed(w));

  // Sync's own hidden temporaries are not changes; what they become is.
  testsupport::write_text(root / "images/.a.png.1a2b.tessarvolde-tmp", "x");
  EXPECT_FALSE(w.wait_for_change(200ms));
  fs::rename(root / "images/.a.png.1a2b.tessarvolde-tmp", root / "images/b.png");
  EXPECT_TRUE(changed(w));
  EXPECT_EQ(w.overflows(), 0u);
}

}  // namespace
}  // namespace tv

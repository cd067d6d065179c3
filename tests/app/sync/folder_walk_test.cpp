#include "app/sync/folder_walk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The program removes working folders inside a workspace while a sync pass
// walks it. Such a folder, listed but gone (or a file by then) when the walk
// comes to read it, is passed over, and the walk goes on to every file
// still there and calls itself whole.
TEST(FolderWalk, GoesOnPastFoldersRemovedWhileItRuns) {
  enum class Change { Removed, ReplacedByFile };
  for (const Change change : {Change::Removed, Change::ReplacedByFile}) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "ws";
    std::set<std::string> top_files;
    for (int i = 0; i < 20; ++i) {
      write_file(root / ("d" + std::to_string(i)) / "inner" / "a.json");
      const std::string file = "f" + std::to_string(i) + ".json";
      write_file(root / file);
      top_files.insert(file);
    }
    std::set<std::string> seen;
    bool changed = false;
    const bool whole = walk_syncable_files(
        root, [&](std::string relpath, const fs::path& path, const struct stat&) {
          seen.insert(relpath);
          if (changed) return;
          changed = true;
          // Every folder the walk has not read yet.
          for (int i = 0; i < 20; ++i) {
            const fs::path folder = root / ("d" + std::to_string(i));
            if (path.string().starts_with(folder.string() + "/")) continue;
            fs::remove_all(folder);
            if (change == Change::ReplacedByFile) write_file(folder);
          }
        });
    EXPECT_TRUE(whole);
    for (const std::string& file : top_files)
      EXPECT_TRUE(seen.contains(file))
          << file << (change == Change::Removed ? " (removed)" : " (replaced)");
  }
}

TEST(FolderWalk, AMissingFolderHasNoFiles) {
  testsupport::TempDir dir;
  int visits = 0;
  EXPECT_TRUE(walk_syncable_files(
      dir.path() / "none", [&](std::string, const fs::path&, const struct stat&) { ++visits; }));
  EXPECT_EQ(visits, 0);
}

}  // namespace
}  // namespace tv

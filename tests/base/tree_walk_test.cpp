/*
 * Builds small trees in a temporary folder and checks which entries walk_tree hands to its
 * visitor. The visitor gets a path with its stat data and answers with an Into value that decides
 * whether a folder is entered, while the bool from walk_tree tells whether the walk counts as
 * whole. Visited paths are collected relative to the root, in sets, so no test depends on the
 * order of entries.
 */
#include "base/tree_walk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "support/testsupport.h"

namespace base {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A folder listed, then removed or replaced by a file before the walk reads
// it: the walk goes on to everything still there and calls itself whole.
TEST(TreeWalk, GoesOnPastFoldersRemovedWhileItRuns) {
  enum class Change { Removed, ReplacedByFile };
  for (const Change change : {Change::Removed, Change::ReplacedByFile}) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "tree";
    std::set<std::string> top_files;
    for (int i = 0; i < 20; ++i) {
      write_file(root / ("d" + std::to_string(i)) / "inner" / "a");
      const std::string file = "f" + std::to_string(i);
      write_file(root / file);
      top_files.insert(file);
    }
    std::set<std::string> seen;
    bool changed = false;
    const bool whole = walk_tree(root, [&](const fs::path& path, const struct stat& st) {
      if (S_ISREG(st.st_mode)) seen.insert(path.lexically_relative(root).string());
      // The tree changes once, during the first visit, whichever entry that is.
      if (!changed) {
        changed = true;
        // Every folder, listed with the first entry met and read later.
        for (int i = 0; i < 20; ++i) {
          const fs::path folder = root / ("d" + std::to_string(i));
          fs::remove_all(folder);
          // The path is free after remove_all, so a regular file can take the folder's name.
          if (change == Change::ReplacedByFile) write_file(folder);
        }
      }
      return Into::Descend;
    });
    const char* name = change == Change::Removed ? "removed" : "replaced";
    EXPECT_TRUE(whole) << name;
    // Checks one way only: f0 to f19 must be seen, while seen may also hold files from the changed
    // folders.
    for (const std::string& file : top_files)
      EXPECT_TRUE(seen.contains(file)) << file << ", " << name;
  }
}

TEST(TreeWalk, PassesOverTheFoldersItIsToldToAndLinks) {
  testsupport::TempDir dir;
  const fs::path root = dir.path() / "tree";
  write_file(root / "kept" / "a");
  write_file(root / "skipped" / "b");
  write_file(root / "elsewhere" / "c");
  // The link points to a folder that has a file in it, so following it would add "kept/link/c" to
  // the result.
  fs::create_directory_symlink(root / "elsewhere", root / "kept" / "link");
  std::set<std::string> seen;
  EXPECT_TRUE(walk_tree(root, [&](const fs::path& path, const struct stat&) {
    seen.insert(path.lexically_relative(root).string());
    return path.filename() == "skipped" ? Into::PassOver : Into::Descend;
  }));
  // A folder passed over is still visited itself, but "skipped/b" is not. The root is not
  // reported, or "." would be in the set.
  EXPECT_EQ(seen, (std::set<std::string>{"kept", "kept/a", "kept/link", "skipped", "elsewhere",
                                         "elsewhere/c"}));
}

TEST(TreeWalk, AMissingRootIsAnEmptyTree) {
  testsupport::TempDir dir;
  int visits = 0;
  // A missing root gives true without calling the visitor, so the return value alone does not tell
  // it from an empty folder.
  EXPECT_TRUE(walk_tree(dir.path() / "none", [&](const fs::path&, const struct stat&) {
    ++visits;
    return Into::Descend;
  }));
  EXPECT_EQ(visits, 0);
}

}  // namespace
}  // namespace base

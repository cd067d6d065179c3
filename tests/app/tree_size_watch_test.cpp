// The kept tree size against a fresh walk of the same tree after each kind
// of change, and what each question cost in folders listed.

#include "app/tree_size_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::write_text;

// Folders of the tree made by `make_tree`; a change is measured by listing
// far fewer than these.
constexpr int kSpareFolders = 30;

// The files hold 100 + 20 + 3 = 123 bytes. The spare folders are empty: they make a full walk
// costly without changing the size.
void make_tree(const fs::path& root) {
  write_text(root / "a/x.bin", std::string(100, 'x'));
  write_text(root / "a/sub/y.bin", std::string(20, 'y'));
  write_text(root / "b/z.bin", std::string(3, 'z'));
  for (int i = 0; i < kSpareFolders; ++i) fs::create_directories(root / "spare" / std::to_string(i));
}

// Grows the file in place, so its folder keeps the same entries and just the file's size differs.
void append(const fs::path& p, std::size_t n) {
  std::ofstream(p, std::ios::app) << std::string(n, '+');
}

TEST(TreeSizeWatchTest, EachChangeIsMeasuredWithoutWalkingEverything) {
  using Step = std::function<void(const fs::path& root, const fs::path& outside)>;
  // `then` runs after the first change has been measured, so it tries the watches as that change
  // left them: a folder moved in must be heard, one moved out must no longer count.
  struct Case {
    const char* what;
    Step change;
    Step then = nullptr;  // a change after the first was measured
    Step before = nullptr;  // before the first measurement
  };
  const Case cases[] = {
      {"file added", [](auto& r, auto&) { write_text(r / "a/sub/new.bin", std::string(7, 'n')); }},
      {"file grown", [](auto& r, auto&) { append(r / "a/x.bin", 50); }},
      {"file truncated", [](auto& r, auto&) { fs::resize_file(r / "a/x.bin", 10); }},
      {"file removed", [](auto& r, auto&) { fs::remove(r / "a/x.bin"); }},
      {"file renamed", [](auto& r, auto&) { fs::rename(r / "a/x.bin", r / "a/w.bin"); },
       [](auto& r, auto&) { append(r / "a/w.bin", 5); }},
      {"file moved to another folder",
       [](auto& r, auto&) { fs::rename(r / "a/x.bin", r / "b/x.bin"); }},
      {"file moved out", [](auto& r, auto& o) { fs::rename(r / "a/x.bin", o / "x.bin"); },
       [](auto&, auto& o) { append(o / "x.bin", 5); }},
      {"file moved in",
       [](auto& r, auto& o) {
         // Written outside first, so the tree sees a move and no write. The rename needs both
         // temporary folders on one file system.
         write_text(o / "in.bin", std::string(9, 'i'));
         fs::rename(o / "in.bin", r / "b/in.bin");
       }},
      {"folder made with files",
       [](auto& r, auto&) { write_text(r / "c/d/e.bin", std::string(11, 'e')); },
       [](auto& r, auto&) { append(r / "c/d/e.bin", 4); }},
      {"folder removed", [](auto& r, auto&) { fs::remove_all(r / "a"); }},
      {"folder renamed, another made under its old name",
       [](auto& r, auto&) {
         // The old name now belongs to a different folder while the first one lives on as b/a2.
         // The append that follows must be counted there and not under a.
         fs::rename(r / "a", r / "b/a2");
         write_text(r / "a/new.bin", std::string(8, 'n'));
       },
       [](auto& r, auto&) { append(r / "b/a2/sub/y.bin", 6); }},
      {"folder moved out", [](auto& r, auto& o) { fs::rename(r / "a", o / "a"); },
       [](auto&, auto& o) { append(o / "a/sub/y.bin", 6); }},
      {"folder moved in",
       [](auto& r, auto& o) {
         // The kernel reports the arrival of m alone, not of the folder n inside it, so the
         // content of m has to be looked through to be counted and watched.
         write_text(o / "m/n/o.bin", std::string(13, 'o'));
         fs::rename(o / "m", r / "b/m");
       },
       [](auto& r, auto&) { append(r / "b/m/n/o.bin", 2); }},
      {"folder replaced by another of the same name",
       [](auto& r, auto& o) {
         // Removal and replacement both happen before the next question, which must drop the 120
         // bytes of the old folder and count the 17 of the new one under the same name.
         write_text(o / "a/q.bin", std::string(17, 'q'));
         fs::remove_all(r / "a");
         fs::rename(o / "a", r / "a");
       }},
      // Written through a link the folder's watch does not hear.
      {"file written through another hard link", [](auto&, auto& o) { append(o / "link.bin", 40); },
       nullptr, [](auto& r, auto& o) { fs::create_hard_link(r / "b/z.bin", o / "link.bin"); }},
      {"symbolic links stay uncounted",
       [](auto& r, auto& o) {
         // Following either link would add at least 5000 bytes: one points at the big file, the
         // other at the folder holding it.
         write_text(o / "big.bin", std::string(5000, 'b'));
         fs::create_symlink(o / "big.bin", r / "a/link.bin");
         fs::create_directory_symlink(o, r / "a/dirlink");
       }},
  };
  for (const Case& c : cases) {
    testsupport::TempDir root_dir, outside_dir;
    const fs::path root = root_dir.path() / "tree";
    const fs::path& outside = outside_dir.path();
    make_tree(root);
    // Has to come before the watch is made, so that what it does belongs to the first measurement
    // and not to a change.
    if (c.before) c.before(root, outside);
    TreeSizeWatch watch(root);
    EXPECT_EQ(watch.total(), dir_size_bytes(root)) << c.what;
    for (const Step& step : {c.change, c.then}) {
      if (!step) continue;
      const std::uint64_t listed = watch.folders_listed();
      step(root, outside);
      EXPECT_EQ(watch.total(), dir_size_bytes(root)) << c.what;
      // A change may list at most 9 folders, since 30 / 3 = 10 is excluded. Walking everything
      // would list the 30 spare ones alone.
      EXPECT_LT(watch.folders_listed() - listed, std::uint64_t{kSpareFolders} / 3) << c.what;
    }
    // The one full walk is the first measurement; a second would mean that a change was not
    // followed but measured from scratch.
    EXPECT_EQ(watch.full_walks(), 1u) << c.what;
  }
}

TEST(TreeSizeWatchTest, NothingChangedListsNothing) {
  testsupport::TempDir dir;
  make_tree(dir.path());
  TreeSizeWatch watch(dir.path());
  const std::uint64_t first = watch.total();
  EXPECT_EQ(first, 123u);
  const std::uint64_t listed = watch.folders_listed();
  // The tree has 35 folders: the root, a, a/sub, b, spare and the 30 inside it. The bound asks
  // just for the spare ones.
  EXPECT_GE(listed, std::uint64_t{kSpareFolders});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(watch.total(), first);
  EXPECT_EQ(watch.folders_listed(), listed);
  // Reading a file changes nothing it measures.
  EXPECT_EQ(testsupport::read_text(dir.path() / "a/x.bin").size(), 100u);
  EXPECT_EQ(watch.total(), first);
  EXPECT_EQ(watch.folders_listed(), listed);
}

TEST(TreeSizeWatchTest, RootMissingRemovedOrMovedCountsWhatIsThere) {
  testsupport::TempDir dir;
  const fs::path root = dir.path() / "tree";
  // The root does not exist yet. The watch has to accept that, count 0 and find the tree once it
  // is made.
  TreeSizeWatch watch(root);
  EXPECT_EQ(watch.total(), 0u);
  make_tree(root);
  EXPECT_EQ(watch.total(), 123u);
  // An inotify watch stays with the folder and not with its path, so the moved tree could still be
  // heard. It must count as gone until it is back under its name.
  fs::rename(root, dir.path() / "elsewhere");
  EXPECT_EQ(watch.total(), 0u);
  fs::rename(dir.path() / "elsewhere", root);
  EXPECT_EQ(watch.total(), 123u);
  fs::remove_all(root);
  EXPECT_EQ(watch.total(), 0u);
}

TEST(TreeSizeWatchTest, LostEventQueueWalksEverythingOnce) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  // The queue's bound is a system setting. Where it is unreadable or too large, overflowing it
  // would take too long, so the test is skipped.
  if (!(limit_file >> limit) || limit <= 0 || limit > 200'000)
    GTEST_SKIP() << "no inotify queue bound small enough to overflow cheaply";
  testsupport::TempDir dir;
  make_tree(dir.path());
  TreeSizeWatch watch(dir.path());
  // The first question sets up the watches; without it the churn below would raise no events.
  watch.total();
  // A file made and removed, over and over: two events each that the
  // kernel cannot merge with the one before.
  const fs::path churn = dir.path() / "b/churn";
  // With a bound of 16384 this makes 8193 rounds and at least 16386 events, more than the queue
  // holds.
  for (long i = 0; i <= limit / 2; ++i) {
    std::ofstream{churn};
    ::unlink(churn.c_str());
  }
  // The queue is already full, so the event for this write is dropped. Only a new walk can find
  // the 8 bytes that turn 123 into 131.
  append(dir.path() / "a/sub/y.bin", 8);
  EXPECT_EQ(watch.total(), 131u);
  EXPECT_EQ(watch.full_walks(), 2u);
  // After the recovery the kept size must be trusted again: the next question lists nothing and
  // starts no third walk.
  const std::uint64_t listed = watch.folders_listed();
  EXPECT_EQ(watch.total(), 131u);
  EXPECT_EQ(watch.full_walks(), 2u);
  EXPECT_EQ(watch.folders_listed(), listed);
}

}  // namespace
}  // namespace tv

/*
 * Checks whole-file replacement, per-path locks, copies of damaged files and path checks on a real
 * temporary folder. Most write tests list the folder afterwards, so a forgotten temporary shows up
 * as an extra name. Threads test that readers see only whole versions and that the lock keeps a
 * read and the write after it together. A forked child tests that locks and logging still work
 * while a process exits.
 */
#include "base/fs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/log.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Sorted because a directory is listed in no fixed order. Hidden names are included, so
// temporaries starting with a dot are seen too.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky, so
// the result compares directly with a value such as 0600.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(AtomicWrite, CreatesAndReplacesLeavingOnlyTheTarget) {
  // A write that skips the disk waits is still a whole replacement.
  for (const auto durability : {base::Durability::Flushed, base::Durability::Replaced}) {
    SCOPED_TRACE(static_cast<int>(durability));
    testsupport::TempDir dir;
    const fs::path target = dir.path() / "info.json";

    ASSERT_TRUE(base::atomic_write(target, "first version, longer", std::nullopt, durability).ok());
    // The second text is shorter than the first, so writing over the old bytes in place would
    // leave a tail of them behind.
    ASSERT_TRUE(base::atomic_write(target, "second", std::nullopt, durability).ok());
    EXPECT_EQ(*base::read_file(target), "second");
    ASSERT_TRUE(base::atomic_write(target, "", std::nullopt, durability).ok());
    EXPECT_EQ(*base::read_file(target), "");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"info.json"});
  }
}

TEST(AtomicWrite, ModeIsExactlyTheOneGiven) {
  testsupport::TempDir dir;
  const fs::path secret = dir.path() / "session.json";
  const fs::path shared = dir.path() / "shared.json";

  // A loose umask must not widen a secret, a strict one must not narrow an explicit mode.
  const mode_t old = ::umask(0);
  // With no umask, a file created with the usual 0666 would be readable by all. The umask belongs
  // to the whole process, so the old one is put back before the checks.
  ASSERT_TRUE(base::atomic_write(secret, "token", 0600).ok());
  ::umask(077);
  // A mask of 077 would cut 0664 down to 0600 if the mode were only passed to open.
  ASSERT_TRUE(base::atomic_write(shared, "x", 0664).ok());
  ::umask(old);

  EXPECT_EQ(mode_of(secret), 0600u);
  EXPECT_EQ(mode_of(shared), 0664u);
}

TEST(AtomicWrite, FailuresReportThePathAndLeaveNoTemporary) {
  testsupport::TempDir dir;

  const fs::path missing = dir.path() / "no-such-folder" / "a.json";
  auto st = base::atomic_write(missing, "x");
  ASSERT_FALSE(st.ok());
  // The message names the target the caller asked for, and the system's reason stays apart as the
  // single cause.
  EXPECT_EQ(st.error().message(), "write " + missing.string());
  ASSERT_EQ(st.error().causes().size(), 1u);
  EXPECT_EQ(st.error().causes()[0], "No such file or directory");

  // The temporary is written, then the rename fails: it must be removed.
  const fs::path folder = dir.path() / "taken";
  fs::create_directory(folder);
  // A file cannot be renamed over a folder, and this one is not even empty, so the last step of
  // the write is sure to fail.
  fs::create_directory(folder / "inner");
  EXPECT_FALSE(base::atomic_write(folder, "x").ok());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});

  // Joining an empty name leaves a path that ends in a slash and names no file, so there is
  // nothing to write.
  EXPECT_FALSE(base::atomic_write(dir.path() / "", "x").ok());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
}

TEST(ReplaceDurably, MovesADownloadedFileOverTheTargetOrLeavesBothAsTheyWere) {
  testsupport::TempDir dir;
  const fs::path target = dir.path() / "v.mp4";
  const fs::path download = dir.path() / ".v.mp4.part";
  ASSERT_TRUE(base::atomic_write(target, "old").ok());
  ASSERT_TRUE(base::atomic_write(download, "new bytes").ok());

  ASSERT_TRUE(base::replace_durably(download, target).ok());
  EXPECT_EQ(*base::read_file(target), "new bytes");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"v.mp4"});

  // Nothing to move (a link is not followed either): the target is untouched.
  fs::create_symlink(target, download);
  for (const auto& from : {dir.path() / "missing.part", download}) {
    SCOPED_TRACE(from.string());
    // In the second round the source is a link to the target itself. Renaming it would replace the
    // file with a link that points to itself.
    auto st = base::replace_durably(from, target);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "replace " + target.string());
    EXPECT_EQ(*base::read_file(target), "new bytes");
  }
}

TEST(AtomicWrite, LongestNameStillGetsATemporary) {
  testsupport::TempDir dir;
  // 127 two-byte characters plus one byte: 255 bytes, the longest name allowed.
  std::string name = "x";
  // The limit counts bytes: 1 + 127 * 2 = 255. A temporary named by adding anything to this full
  // name would be too long to create.
  for (int i = 0; i < 127; ++i) name += "é";
  ASSERT_EQ(name.size(), 255u);
  ASSERT_TRUE(base::atomic_write(dir.path() / name, "data").ok());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
}

TEST(AtomicWrite, MkdirsCreatesParentsOrSaysWhichFolderFailed) {
  testsupport::TempDir dir;
  const fs::path deep = dir.path() / "a" / "b" / "c.json";
  ASSERT_TRUE(base::atomic_write_mkdirs(deep, "{}").ok());
  EXPECT_EQ(*base::read_file(deep), "{}");

  testsupport::write_text(dir.path() / "file", "");
  // "file" is a regular file, so no folder can be made below it. The error names the folder that
  // was wanted, not the file to be written.
  const fs::path under_file = dir.path() / "file" / "sub" / "c.json";
  auto st = base::atomic_write_mkdirs(under_file, "{}");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "mkdir " + under_file.parent_path().string());
}

TEST(AtomicWrite, ReadersNeverSeeAPartialFileWhileWritersRun) {
  testsupport::TempDir dir;
  const fs::path target = dir.path() / "record.json";
  // Sizes differ so a torn or truncated read cannot pass for either version.
  const std::string a(300 * 1024, 'a');
  const std::string b(100 * 1024, 'b');
  // The target must exist before the threads start, or an early read would fail and count as bad.
  ASSERT_TRUE(base::atomic_write(target, a).ok());

  std::atomic<int> writers_left{2};
  std::atomic<int> write_failures{0};
  auto writer = [&](const std::string& content) {
    for (int i = 0; i < 60; ++i) {
      // Failures are counted here and checked once the threads have joined, so one failed write
      // does not end the run.
      if (!base::atomic_write(target, content).ok()) ++write_failures;
    }
    --writers_left;
  };
  std::thread w1(writer, a);
  std::thread w2(writer, b);

  int reads = 0;
  int bad_reads = 0;
  // At least ten reads happen even if both writers finish before the loop gets going.
  while (writers_left.load() > 0 || reads < 10) {
    auto got = base::read_file(target);
    ++reads;
    // Either version may be seen at any moment, but only whole. A failed read counts as bad too,
    // because a replacement must never leave a moment without the file.
    if (!got.ok() || (*got != a && *got != b)) ++bad_reads;
  }
  w1.join();
  w2.join();

  EXPECT_EQ(write_failures.load(), 0);
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"record.json"});
}

TEST(ReadFile, MissingFileNamesPathAndCause) {
  testsupport::TempDir dir;
  auto r = base::read_file(dir.path() / "absent");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(),
            "read " + (dir.path() / "absent").string() + ": No such file or directory");
}

TEST(LockPath, SerialisesReadModifyWriteAcrossSpellingsOfOnePath) {
  testsupport::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const fs::path plain = dir.path() / "count";
  const fs::path roundabout = dir.path() / "sub" / ".." / "count";
  ASSERT_TRUE(base::atomic_write(plain, "0").ok());

  constexpr int kThreads = 4, kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Half the threads lock one spelling and half the other. If each spelling had its own lock,
      // the two groups would not exclude each other.
      const fs::path& p = t % 2 ? plain : roundabout;
      for (int i = 0; i < kRounds; ++i) {
        auto lock = base::lock_path(p);
        // The read and the write share one lock. Without it two threads could both read 7 and both
        // write 8, losing a count; with it 4 threads of 50 rounds end at exactly 200.
        const int n = std::stoi(*base::read_file(p));
        ASSERT_TRUE(base::atomic_write(plain, std::to_string(n + 1)).ok());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*base::read_file(plain), std::to_string(kThreads * kRounds));
}

TEST(LockPath, OneLockPerNormalisedPath) {
  // Each lock is released at the end of its statement; only identity matters here.
  const std::mutex* one = base::lock_path("/x/one.json").mutex();
  // The doubled slash, the step into y and back, and the trailing slash all fall away, which
  // leaves /x/one.json.
  EXPECT_EQ(base::lock_path("/x//y/../one.json/").mutex(), one);
  EXPECT_NE(base::lock_path("/x/two.json").mutex(), one);
  const std::mutex* relative = base::lock_path("rel.json").mutex();
  // A relative path is taken from the current folder, so it shares its lock with the full path.
  EXPECT_EQ(base::lock_path(fs::current_path() / "rel.json").mutex(), relative);
}

// Jobs run on detached threads and may still lock a record or log a line
// while the process exits and runs its static destructors: neither may touch
// freed memory then. Each child exits while a thread hammers both.
TEST(LockPath, UsableFromAThreadWhileTheProcessExits) {
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child's log lines go nowhere, so they do not mix with the test output.
      base::set_diag_sink([](std::string_view) {});
      std::atomic<bool> started{false};
      // Capturing a local by reference in a detached thread works here because std::exit does not
      // unwind this stack: the flag stays alive until the process is gone.
      std::thread([&started] {
        for (long i = 0;; ++i) {
          // Going through 4096 names keeps the thread both creating locks and taking existing ones
          // while the process shuts down.
          auto lock = base::lock_path("/exiting/" + std::to_string(i % 4096) + ".json");
          base::diag_line("exit-test", "locked");
          started = true;
        }
      }).detach();
      while (!started) std::this_thread::yield();
      // std::exit runs the static destructors while the thread is still looping, which is the
      // overlap under test. Twenty rounds give the timing more chances to hit it.
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": child ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Fixes the time so that the timestamp in a kept file's name is known in advance. TearDown puts
// the real clock back before clock_ is destroyed, as the process would otherwise keep a pointer to
// it.
class KeepDamagedAside : public ::testing::Test {
 protected:
  void SetUp() override { base::set_clock(&clock_); }
  void TearDown() override { base::set_clock(nullptr); }
  base::FakeClock clock_{1'700'000'000'000};  // 2023-11-14T22:13:20Z
  testsupport::TempDir dir_;
};

TEST_F(KeepDamagedAside, CopiesBesideTheFileWithATimestampAndCounter) {
  const fs::path file = dir_.path() / "info.json";
  testsupport::write_text(file, "{broken");
  ::chmod(file.c_str(), 0600);

  auto first = base::keep_damaged_aside(file);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, dir_.path() / ".info.json.damaged-20231114T221320Z");
  EXPECT_EQ(testsupport::read_text(*first), "{broken");
  // The copy keeps the mode of the original, so a private file does not become readable through
  // its copy.
  EXPECT_EQ(mode_of(*first), 0600u);
  EXPECT_EQ(testsupport::read_text(file), "{broken");  // a copy, not a move

  // The clock has not moved, so the first name is taken and the second copy gets "-2" instead of
  // replacing it.
  auto second = base::keep_damaged_aside(file);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, dir_.path() / ".info.json.damaged-20231114T221320Z-2");
}

TEST_F(KeepDamagedAside, NothingToKeepWhenAbsent) {
  EXPECT_FALSE(base::keep_damaged_aside(dir_.path() / "absent.json").has_value());
  EXPECT_TRUE(entries(dir_.path()).empty());
}

TEST(PathChecks, SingleComponent) {
  // The names are std::string so that the last one can hold a zero byte; as a plain C string it
  // would end at "a" and be accepted.
  const std::pair<std::string, bool> cases[] = {
      {"0b8f3c2e-1d4a-4f6b-9c8d-7e6f5a4b3c2d", true},
      {"clip.json", true},
      {".hidden", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(base::is_single_component(name), ok) << name;
}

TEST(PathChecks, DirectChild) {
  struct Case {
    const char* parent;
    const char* child;
    bool ok;
  };
  // Dots in the parent are resolved first, so "/w/./clips" matches. Dots in the child are refused
  // even where they lead to the right place, as in "/w/clips/./abc". "/w/clipsx" shows that whole
  // components are compared, not a text prefix.
  const Case cases[] = {
      {"/w/clips", "/w/clips/abc", true},      {"/w/clips/", "/w/clips/abc/", true},
      {"/w/./clips", "/w/clips/abc", true},    {"/w/clips", "/w/clips", false},
      {"/w/clips", "/w/clips/abc/def", false}, {"/w/clips", "/w/clips/../abc", false},
      {"/w/clips", "/w/clips/./abc", false},   {"/w/clips", "/w/clipsx/abc", false},
      {"/w/clips", "/w/other/abc", false},     {"/", "/etc", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::is_direct_child(c.parent, c.child), c.ok) << c.parent << " " << c.child;

  EXPECT_TRUE(base::has_dot_components("a/../b"));
  EXPECT_TRUE(base::has_dot_components("./b"));
  // A name that merely starts with a dot, like ".b", is an ordinary component.
  EXPECT_FALSE(base::has_dot_components("/a/.b/c/"));
}

}  // namespace

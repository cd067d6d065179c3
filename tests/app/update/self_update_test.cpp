// The update with real curl, unzip, bash and setsid: the feed from the local
// backend, and a probe program run from the bin/ folder of a temporary
// install that checks the feed and installs the archive it names. The new
// tree's executable is a stand-in that records its start.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/backend/local_backend_fixture.h"
#include "app/update/install_root.h"
#include "app/update/self_update.h"
#include "app/update/update_check.h"
#include "app/update/zip_maker.h"
#include "base/fs.h"
#include "base/process.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

using backend_test::Json;
using testsupport::read_text;
using testsupport::snapshot_tree;
using testsupport::write_text;

// The swap goes on after the probe has exited, so there is no process to wait for and its results
// are polled every 20 ms. Running out of the 30 seconds gives false, which the callers assert on.
bool wait_for_swap(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The stand-in's shell creates its record before it writes the line: only a
// whole line says it has started.
bool recorded(const fs::path& record) {
  return fs::exists(record) && read_text(record).ends_with('\n');
}

TEST(UpdateCheckTest, FeedFromTheBackend) {
  testsupport::TempHome home;
  backend_test::LocalBackend backend;
  LAST_UPDATE_CHECK = 0;
  // The default feed names this very version.
  EXPECT_EQ(check_for_update(), std::nullopt);
  const auto first_check = LAST_UPDATE_CHECK.load();
  EXPECT_GT(first_check, 0u);

  // The file need not exist, because a check reads the feed and does not fetch the archive. Its
  // name does end up in the download address.
  backend.control("POST", "/_control/release",
                  Json{{"version", "0.10.30"}, {"file", "/nonexistent/Tessarvolde-linux.zip"}});
  auto found = check_for_update();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, "0.10.30");
  EXPECT_EQ(found->download_url, backend.url() + "/releases/Tessarvolde-linux.zip");

  // Damaged feeds: no update, and the time of the last check stays.
  LAST_UPDATE_CHECK = 7;
  // Larger than any feed.
  const std::string big(kMaxFeedBytes + 1, ' ');
  // Each body breaks one rule: a repeated key, a missing address, a version that is not a string,
  // a second object after the first, and a length over the limit. The last is padded with spaces,
  // which JSON allows, so its size alone is at fault.
  for (const std::string& body :
       {std::string(R"({"version":"9.0","download_url":"x","version":"9.1"})"),
        std::string(R"({"version":"9.0"})"), std::string(R"({"version":9,"download_url":"x"})"),
        std::string(R"({"version":"9.0","download_url":"x"}{})"),
        std::string(R"({"version":"9.0","download_url":"x"})") + big}) {
    backend.script("GET", "/version.json", {.status = 200, .body = body});
    EXPECT_EQ(check_for_update(), std::nullopt) << body.substr(0, 60);
  }
  // The body would be a valid feed, so it is the status that makes it count for nothing.
  backend.script("GET", "/version.json", {.status = 500, .body = R"({"version":"9.0","download_url":"x"})"});
  EXPECT_EQ(check_for_update(), std::nullopt);
  backend.script("GET", "/version.json", {.close = true});
  EXPECT_EQ(check_for_update(), std::nullopt);
  // A check that succeeded would have put the current time in place of the 7.
  EXPECT_EQ(LAST_UPDATE_CHECK.load(), 7u);
}

// A temporary install root in a folder whose name needs quoting in a shell.
class SelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = dir_.path() / "odd 'q\" $HOME `x`";
    root_ = parent_ / "Tessarvolde";
    // The marker is what makes this folder an installed copy; the last test removes it and the
    // update is refused.
    write_text(root_ / kInstallMarker, "old\n");
    fs::create_directories(root_ / "bin");
    // The probe is not told where the install is, so it has to run from the bin folder of the tree
    // it is meant to replace.
    fs::copy_file(TV_UPDATE_PROBE, root_ / "bin/update-probe");
    write_stand_in(root_ / "bin/tessarvolde", "old");
    record_ = dir_.path() / "started";
    ::setenv("TV_STANDIN_RECORD", record_.c_str(), 1);
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TV_STANDIN_RECORD");
    ::unsetenv("TMPDIR");
  }

  // The script appends its line, so a program started twice leaves two lines and fails the
  // comparison with one.
  static void write_stand_in(const fs::path& at, const std::string& which) {
    write_text(at, "#!/bin/sh\necho " + which + " >> \"$TV_STANDIN_RECORD\"\n");
    fs::permissions(at, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

  // A second install made into an archive, `Tessarvolde.app/` at its root.
  fs::path release_archive() {
    // The helper exists in this tree alone, and the marker and executable say "new", so a test can
    // tell which tree is in place after a swap.
    const fs::path stage = dir_.path() / "release";
    write_text(stage / "Tessarvolde.app" / kInstallMarker, "new\n");
    write_stand_in(stage / "Tessarvolde.app/bin/tessarvolde", "new");
    write_text(stage / "Tessarvolde.app/bin/tessarvolde-render-helper", "helper");
    const fs::path zip = dir_.path() / "Tessarvolde-linux.zip";
    base::RunOptions pack;
    pack.argv = {"zip", "-qr", zip.string(), "Tessarvolde.app"};
    // Packing from inside the stage folder makes the entry names begin with Tessarvolde.app/ and
    // not with the path of the temporary folder.
    pack.cwd = stage.string();
    auto zipped = base::run(pack);
    EXPECT_TRUE(zipped.ok() && zipped->success());
    return zip;
  }

  void publish(const fs::path& archive) {
    backend_.control("POST", "/_control/release",
                     Json{{"version", "0.10.30"}, {"file", archive.string()}});
  }

  // By default the old process gets 100 tries at 0.05 seconds, about 5 seconds, to end. Extra
  // arguments come after these, so a test can repeat --wait-tries with a smaller number.
  base::RunResult run_probe(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {(root_ / "bin/update-probe").string(), "--wait-tries", "100",
                                     "--wait-interval", "0.05"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    base::RunOptions probe;
    probe.argv = argv;
    probe.timeout = std::chrono::seconds(60);
    auto ran = base::run(probe);
    EXPECT_TRUE(ran.ok());
    // If the probe could not be run, the expectation above has already failed the test; an empty
    // result lets the caller carry on.
    return ran.ok() ? *ran : base::RunResult{};
  }

  // SetUp points TMPDIR at tmp_ and the probe inherits it, so whatever an update unpacks or leaves
  // behind lies here.
  bool work_folders_gone() const { return fs::is_empty(tmp_.path()); }
  // Lists the install's parent folder, where a half-finished copy or a set-aside old tree would
  // show next to the root.
  std::vector<std::string> beside_root() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(parent_)) out.push_back(e.path().filename());
    return out;
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  testsupport::TempDir dir_;
  testsupport::TempDir tmp_;
  fs::path parent_, root_, record_;
};

TEST_F(SelfUpdateTest, NewTreeReplacesTheInstallAndStarts) {
  publish(release_archive());
  auto ran = run_probe();
  EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
  // The record is written by the new program and the work folder is removed by the script, in no
  // order the test can rely on, so it waits for both.
  ASSERT_TRUE(wait_for_swap([&] { return recorded(record_) && work_folders_gone(); }));
  EXPECT_EQ(read_text(record_), "new\n");
  EXPECT_EQ(read_text(root_ / kInstallMarker), "new\n");
  EXPECT_EQ(read_text(root_ / "bin/tessarvolde-render-helper"), "helper");
  // The probe was part of the old tree only. Its absence shows that the tree was replaced and not
  // merged with the new one.
  EXPECT_FALSE(fs::exists(root_ / "bin/update-probe"));
  EXPECT_EQ(beside_root(), std::vector<std::string>{"Tessarvolde"});
}

TEST_F(SelfUpdateTest, OldProcessStillAliveChangesNothing) {
  publish(release_archive());
  const auto before = snapshot_tree(root_);
  // The probe hands over waiting for this test process, which never ends in time.
  auto ran = run_probe({"--wait-pid", std::to_string(::getpid()), "--wait-tries", "3"});
  // The probe's part ends with the hand-over, so it reports success even though the script gives
  // up later, after 3 tries or about 0.15 seconds.
  EXPECT_EQ(ran.exit_code, 0) << ran.out;
  // The script outlives the probe, so comparing the trees before it has cleaned up could miss a
  // late change.
  ASSERT_TRUE(wait_for_swap([&] { return work_folders_gone(); }));
  EXPECT_EQ(snapshot_tree(root_), before);
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_EQ(beside_root(), std::vector<std::string>{"Tessarvolde"});
}

TEST_F(SelfUpdateTest, DamagedArchivesLeaveTheInstallUntouched) {
  using update_test::ZipEntry;
  // The type bits are part of an entry's mode: they set this regular file apart from the symbolic
  // link in a case below, through which the executable would land in /tmp.
  const ZipEntry exe{"Tessarvolde.app/bin/tessarvolde", "#!/bin/sh\n", S_IFREG | 0755};
  const ZipEntry marker{"Tessarvolde.app/share/tessarvolde/install-root", "new\n"};
  struct Case {
    std::vector<ZipEntry> entries;  // empty: not a ZIP at all
    std::string message;
  };
  const Case cases[] = {
      {{}, "unzip failed: not a ZIP archive"},
      {{{"release/Tessarvolde.app/bin/tessarvolde", "x", S_IFREG | 0755}},
       "downloaded archive has no Tessarvolde.app at its root"},
      {{exe, marker, {"../escaped", "x"}},
       "unzip failed: archive entry leads outside the archive: ../escaped"},
      {{exe, marker, {"/tmp/escaped", "x"}},
       "unzip failed: archive entry leads outside the archive: /tmp/escaped"},
      {{{"Tessarvolde.app/bin", "/tmp", S_IFLNK | 0777}, exe},
       "unzip failed: archive holds a symbolic link: Tessarvolde.app/bin"},
      {{marker, {"Tessarvolde.app/bin/other", "x", S_IFREG | 0755}},
       "downloaded archive has no executable at Tessarvolde.app/bin/tessarvolde"},
      {{exe}, "downloaded archive has no install marker at Tessarvolde.app/share/tessarvolde/install-root"},
  };
  // Taken of the whole temporary folder and not just the root, so that a file written beside the
  // install is noticed as well.
  const auto before = snapshot_tree(dir_.path());
  int n = 0;
  for (const auto& c : cases) {
    // The archives lie under the home folder, outside the tree being compared. Each gets a folder
    // of its own (case0, case1 and so on), so the file name can stay the same.
    const fs::path archive = home_.path() / ("case" + std::to_string(n++)) / "Tessarvolde-linux.zip";
    fs::create_directories(archive.parent_path());
    if (c.entries.empty())
      write_text(archive, "<html>not found</html>");
    else
      ASSERT_TRUE(update_test::make_zip(archive, c.entries));
    publish(archive);
    auto ran = run_probe();
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.out, c.message + "\n");
    // A refused archive must also leave no work folder. There is nothing to wait for, since the
    // probe fails before it hands over to the script.
    EXPECT_TRUE(work_folders_gone()) << c.message;
  }
  EXPECT_EQ(snapshot_tree(dir_.path()), before);
  EXPECT_FALSE(fs::exists("/tmp/escaped"));
}

// The swap script itself, when the copy of the new tree fails after the old
// program has ended: the old tree stays as it was and is started again.
TEST_F(SelfUpdateTest, FailedCopyStartsTheOldTreeAgain) {
  const auto before = snapshot_tree(root_);
  const fs::path work = tmp_.path() / "tessarvolde-update-test";
  // The script is run directly, without the probe, and lies in the work folder as it does in a
  // real update.
  write_text(work / "swap.sh", std::string(swap_script_text()));
  // The arguments are, in order, the process to wait for, the new tree, the install root, the
  // number of tries, the seconds between them and the work folder. The new tree named here does
  // not exist, which makes the copy fail.
  base::RunOptions swap;
  // A process id above any the system hands out: the old program has ended.
  swap.argv = {"bash", (work / "swap.sh").string(), "999999999",
               (work / "unpacked/no such tree").string(), root_.string(), "3", "0.01",
               work.string()};
  auto ran = base::run(swap);
  ASSERT_TRUE(ran.ok());
  // Starting the old program again does not turn the failure into a success: the script still
  // exits with 1.
  EXPECT_EQ(ran->exit_code, 1) << ran->err;
  ASSERT_TRUE(wait_for_swap([&] { return recorded(record_); }));
  EXPECT_EQ(read_text(record_), "old\n");
  EXPECT_EQ(snapshot_tree(root_), before);
  EXPECT_EQ(beside_root(), std::vector<std::string>{"Tessarvolde"});
  // The folder held swap.sh itself, so the script removes its own file even when the copy has
  // failed.
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(SelfUpdateTest, RefusedAddressesAndUninstalledCopies) {
  backend_.script("GET", "/version.json",
                  {.body = R"({"version":"9.0","download_url":"http://elsewhere.invalid/a.zip"})"});
  auto ran = run_probe();
  EXPECT_EQ(ran.out, "download address refused: http://elsewhere.invalid/a.zip\n");

  // The marker goes only after the first refusal, and the next address uses https, so each run is
  // stopped for one reason: first the address, then the missing marker.
  fs::remove(root_ / kInstallMarker);
  backend_.script("GET", "/version.json",
                  {.body = R"({"version":"9.0","download_url":"https://x.invalid/a.zip"})"});
  ran = run_probe();
  EXPECT_EQ(ran.out, "not running from an installed copy\n");
  EXPECT_TRUE(work_folders_gone());
}

}  // namespace
}  // namespace tv

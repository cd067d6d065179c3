/*
 * Checks how tombstones, keys stored with the second of their deletion, are kept in one JSON file
 * under the home folder and age out after 1800 seconds. The fixture swaps in a temporary home and
 * a fake clock standing at kNow, so ages are exact and tests can write the file by hand. Adding a
 * key rewrites the file without its expired entries, while asking for the active keys filters them
 * and leaves the file as it is.
 */
#include "app/sync/tombstones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/clock.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::write_text;

constexpr std::int64_t kNow = 1'700'000'000;

class TombstonesTest : public ::testing::Test {
 protected:
  TombstonesTest() { base::set_clock(&clock_); }
  ~TombstonesTest() override { base::set_clock(nullptr); }
  fs::path file() const {
    return home_.path() / "Library/Application Support/Tessarvolde/workspace-sync/tombstones.json";
  }
  testsupport::TempHome home_;
  // The clock takes milliseconds and the file holds seconds, hence the factor of 1000.
  base::FakeClock clock_{kNow * 1000};
};

TEST_F(TombstonesTest, AddPrunesExpiredEntriesAndLogs) {
  // Both sides of the limit: an age of 1800 seconds has expired, 1799 has not. A time 50 seconds
  // ahead is kept too.
  write_text(file(), "{\"old\": " + std::to_string(kNow - 1800) +
                         ", \"young\": " + std::to_string(kNow - 1799) +
                         ", \"future\": " + std::to_string(kNow + 50) + "}");
  testsupport::DiagCapture diag;
  add_tombstone("uuid-1");
  EXPECT_EQ(load_tombstones(),
            (TombstoneMap{{"young", kNow - 1799}, {"future", kNow + 50}, {"uuid-1", kNow}}));
  EXPECT_TRUE(diag.contains("[sync] tombstoned uuid-1 \u2014 won't re-pull for 1800s"));
  // A temporary file left over from the rewrite would show up here.
  for (auto& e : fs::directory_iterator(file().parent_path()))
    EXPECT_EQ(e.path().filename(), "tombstones.json");
}

TEST_F(TombstonesTest, DamagedFileReadsEmptyAndIsReplaced) {
  // One bad value is enough to make the whole file read as empty; its other entries are not
  // rescued.
  for (const char* text : {"{\"a\": 1.5}", "[]", "{\"a\": 1} x", "{", "{\"a\": \"1\"}"}) {
    write_text(file(), text);
    EXPECT_TRUE(load_tombstones().empty()) << text;
  }
  add_tombstone("k");
  EXPECT_EQ(load_tombstones(), (TombstoneMap{{"k", kNow}}));
}

TEST_F(TombstonesTest, ConcurrentDeletionsKeepEveryTombstone) {
  testsupport::DiagCapture quiet;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i] {
      // The keys run from key-0 to key-79 without repeats. Adding reads, changes and rewrites the
      // file, so overlapping calls that did not wait for each other would lose some of the 80.
      for (int j = 0; j < 10; ++j) add_tombstone("key-" + std::to_string(i * 10 + j));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(load_tombstones().size(), 80u);
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

TEST_F(TombstonesTest, ActiveKeysAreTheYoungerThanHalfAnHour) {
  write_text(file(), "{\"old\": " + std::to_string(kNow - 1800) +
                         ", \"young\": " + std::to_string(kNow - 1799) +
                         ", \"future\": " + std::to_string(kNow + 50) + "}");
  auto keys = active_tombstones();
  std::ranges::sort(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"future", "young"}));
  EXPECT_NE(testsupport::read_text(file()).find("old"), std::string::npos);
}

}  // namespace
}  // namespace tv

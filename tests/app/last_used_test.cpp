/*
 * Checks how use of workspace videos is recorded: how a path turns into a key relative to the
 * workspaces folder, how keys are marked as in use, and how the map from key to time of last use
 * is kept in storage/last-used.json. The tests run under a temporary home with a fake clock, so
 * recorded times can be compared exactly. Writes go through touch_last_used, or straight to the
 * file when damaged or older content is wanted, and read_last_used_map shows the result.
 */
#include "app/last_used.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

constexpr const char* kId = "aaaaaaaa-1111-4111-8111-111111111111";

class LastUsedTest : public ::testing::Test {
 protected:
  // Members are built before this body runs and destroyed after the destructor's, so the
  // registered pointer never outlives clock_.
  LastUsedTest() { base::set_clock(&clock_); }
  ~LastUsedTest() override { base::set_clock(nullptr); }
  fs::path support() const { return home_.path() / "Library/Application Support/Tessarvolde"; }
  fs::path workspaces() const { return support() / "workspaces"; }
  fs::path storage() const { return support() / "storage"; }

  testsupport::TempHome home_;
  // In milliseconds; the map holds whole seconds, so this start is recorded as 1'700'000'000.
  base::FakeClock clock_{1'700'000'000'000};
};

// A key needs something below the workspace folder, so the folder itself gives none. Backslashes
// become slashes, and a name with the byte 0xff, which UTF-8 never contains, has no key.
TEST_F(LastUsedTest, RelativePathRules) {
  struct Case {
    fs::path path;
    std::optional<std::string> rel;
  } cases[] = {
      {workspaces() / kId / "original-videos/v/v.mp4",
       std::string(kId) + "/original-videos/v/v.mp4"},
      {workspaces() / kId / "clips\\a\\b.mp4", std::string(kId) + "/clips/a/b.mp4"},
      {workspaces() / kId, std::nullopt},
      {workspaces(), std::nullopt},
      {support() / "storage/x.json", std::nullopt},
      {fs::path("/elsewhere") / kId / "a.mp4", std::nullopt},
      {workspaces() / kId / "bad\xff.mp4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(workspace_relpath(c.path), c.rel) << c.path;
}

TEST_F(LastUsedTest, InUseIsASetNotACount) {
  const fs::path video = workspaces() / kId / "original-videos/v/v.mp4";
  mark_in_use(video);
  mark_in_use(video);
  mark_in_use(support() / "outside.mp4");
  EXPECT_EQ(in_use_paths(), std::set<std::string>{std::string(kId) + "/original-videos/v/v.mp4"});
  // One unmark undoes both marks. The path outside the workspaces had no key and was never added.
  unmark_in_use(video);
  EXPECT_TRUE(in_use_paths().empty());
}

TEST_F(LastUsedTest, TouchRecordsNowAndLeavesNoTemporary) {
  const fs::path a = workspaces() / kId / "a.mp4";
  const fs::path b = workspaces() / kId / "b.mp4";
  touch_last_used(a);
  clock_.advance_ms(5000);
  touch_last_used(b);
  EXPECT_EQ(read_last_used_map(), (LastUsedMap{{std::string(kId) + "/a.mp4", 1'700'000'000},
                                               {std::string(kId) + "/b.mp4", 1'700'000'005}}));
  // A temporary file left behind by either save would appear in this listing.
  for (auto& e : fs::directory_iterator(storage()))
    EXPECT_EQ(e.path().filename(), "last-used.json") << e.path();
  touch_last_used(support() / "not-in-a-workspace");
  EXPECT_EQ(read_last_used_map().size(), 2u);
}

TEST_F(LastUsedTest, DamagedMapsReadEmptyAndAreReplacedByOneEntry) {
  // "" is what a power cut may leave of the map, which is not flushed.
  for (const char* text : {R"({"k": -1})", R"({"k": 1.5})", R"({"k": "1"})", "[1]", R"({"k": 1} x)",
                           R"({"k": 18446744073709551616})", "{", ""}) {
    write_text(storage() / "last-used.json", text);
    EXPECT_TRUE(read_last_used_map().empty()) << text;
  }
  // A repeated key is not damage here: the last value wins.
  write_text(storage() / "last-used.json", R"({"k": 1, "k": 2})");
  EXPECT_EQ(read_last_used_map(), (LastUsedMap{{"k", 2}}));

  for (const char* text : {R"({"k": -1})", ""}) {
    write_text(storage() / "last-used.json", text);
    touch_last_used(workspaces() / kId / "a.mp4");
    EXPECT_EQ(read_last_used_map(), (LastUsedMap{{std::string(kId) + "/a.mp4", 1'700'000'000}}))
        << text;
  }
}

TEST_F(LastUsedTest, OlderAccessFileIsMovedOnlyWhenNoNewerOne) {
  write_text(storage() / "access.json", R"({"old": 7})");
  EXPECT_EQ(read_last_used_map(), (LastUsedMap{{"old", 7}}));
  EXPECT_FALSE(fs::exists(storage() / "access.json"));

  // last-used.json exists by now, so this file is neither read nor removed.
  write_text(storage() / "access.json", R"({"older": 1})");
  EXPECT_EQ(read_last_used_map(), (LastUsedMap{{"old", 7}}));
  EXPECT_TRUE(fs::exists(storage() / "access.json"));
}

}  // namespace
}  // namespace tv

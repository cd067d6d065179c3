/*
 * Checks how collections and favorites are kept as JSON files in the current workspace's
 * preferences folder, and how the background savers write them. Reading is all or nothing: a
 * missing or malformed file gives an empty result, never part of its content. Favorites can also
 * come from an older file outside the workspaces, which is read but not changed. The savers fix
 * the target file when a change is submitted, so a switch of workspace before the write does not
 * redirect it; flush must be called before a test looks at the result.
 */
#include "app/collections.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

class CollectionsTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the workspace is created inside the temporary
  // home.
  CollectionsTest() { create_default_workspace(); }
  // Asks for the workspace folder at each call, so it follows a switch, and it must not be called
  // without a current workspace.
  fs::path prefs() const { return *workspace_dir() / "preferences"; }
  fs::path legacy() const {
    return home_.path() / "Library/Application Support/Tessarvolde/users/favorites.json";
  }
  testsupport::TempHome home_;
};

TEST_F(CollectionsTest, ReaderTable) {
  struct Case {
    const char* text;
    std::vector<Collection> expected;
  };
  // Repeated members collapse into one, missing members mean none, and unknown keys are ignored.
  // Any other defect empties the whole list: a single collection without a uuid discards the good
  // one before it, and so do a doubled key and text after the closing bracket.
  const std::vector<Case> cases = {
      {"[]", {}},
      {R"([{"uuid":"u1","name":"A"}])", {{"u1", "A", {}}}},
      {R"([{"uuid":"u1","name":"A","members":["x","x"],"extra":{}}])", {{"u1", "A", {"x"}}}},
      {R"([{"uuid":"u1","name":"A","members":[]},{"name":"B"}])", {}},
      {R"({"uuid":"u1","name":"A"})", {}},
      {R"([{"uuid":"u1","name":"A"}] [])", {}},
      {R"([{"uuid":"u1","name":"A","members":[1]}])", {}},
      {R"([{"uuid":"u1","uuid":"u2","name":"A"}])", {}},
      {R"([{"uuid":"u1","name":"A")", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_text(prefs() / "videos_collections.json", c.text);
    EXPECT_EQ(load_collections(CollectionKind::Videos), c.expected);
  }
  fs::remove(prefs() / "videos_collections.json");
  EXPECT_TRUE(load_collections(CollectionKind::Videos).empty());
}

TEST_F(CollectionsTest, SaveLoadAndFileNames) {
  ASSERT_TRUE(save_collections(CollectionKind::Images, {}).ok());
  EXPECT_EQ(read_text(prefs() / "images_collections.json"), "[]");

  Collection c = new_collection("Trips");
  EXPECT_TRUE(base::is_uuid_lower(c.uuid));
  EXPECT_TRUE(c.members.empty());
  ASSERT_TRUE(save_collections(CollectionKind::Clips, {c}).ok());
  // The exact text is pinned: two spaces of indent, a fixed order of keys and no newline at the
  // end.
  EXPECT_EQ(read_text(prefs() / "clips_collections.json"),
            "[\n  {\n    \"uuid\": \"" + c.uuid +
                "\",\n    \"name\": \"Trips\",\n    \"members\": []\n  }\n]");
  c.members = {"b", "a"};
  ASSERT_TRUE(save_collections(CollectionKind::Videos, {c, new_collection("Other")}).ok());
  auto loaded = load_collections(CollectionKind::Videos);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], c);
  EXPECT_EQ(loaded[1].name, "Other");
}

TEST_F(CollectionsTest, DamagedFileKeptAsideOnSave) {
  // A save over a file that cannot be read must succeed without destroying the old text, which is
  // moved to a hidden name beside it.
  write_text(prefs() / "videos_collections.json", "[{");
  ASSERT_TRUE(save_collections(CollectionKind::Videos, {new_collection("A")}).ok());
  int kept = 0;
  for (const auto& e : fs::directory_iterator(prefs()))
    if (e.path().filename().string().rfind(".videos_collections.json.damaged-", 0) == 0) ++kept;
  // The end of the name varies, so files are counted by how their name starts; exactly one copy
  // must be kept.
  EXPECT_EQ(kept, 1);
}

TEST_F(CollectionsTest, MembershipConsultsTheFirstMatchOnly) {
  // Two collections share the uuid c. The lookup stops at the first, so y in the second is not
  // found. The last check asks for a capital C, which is only the third one's name: names are not
  // searched and case matters.
  const std::vector<Collection> list = {{"c", "A", {"x"}}, {"c", "B", {"y"}}, {"d", "C", {}}};
  EXPECT_TRUE(collection_has_member(list, "c", "x"));
  EXPECT_FALSE(collection_has_member(list, "c", "y"));
  EXPECT_FALSE(collection_has_member(list, "d", "x"));
  EXPECT_FALSE(collection_has_member(list, "nope", "x"));
  EXPECT_FALSE(collection_has_member(list, "C", "x"));
}

TEST_F(CollectionsTest, FavoritesWithLegacyFallback) {
  // The workspace has no favorites file yet, which is the one condition under which the older file
  // is read.
  write_text(legacy(), R"({"videos":["abc"]})");
  Favorites expected;
  expected.videos = {"abc"};
  EXPECT_EQ(load_favorites(), expected);
  EXPECT_TRUE(fs::exists(legacy()));

  // A damaged workspace file does not fall back.
  write_text(prefs() / "favorites.json", "null");
  EXPECT_EQ(load_favorites(), Favorites{});

  // The unknown key is ignored on reading and is gone after the save, which writes the three known
  // lists in a fixed order, empty ones included.
  write_text(prefs() / "favorites.json", R"({"videos":["abc"],"extra":1,"clips":["c"]})");
  Favorites f = load_favorites();
  EXPECT_EQ(f.clips, std::set<std::string>{"c"});
  ASSERT_TRUE(save_favorites(f).ok());
  EXPECT_EQ(read_text(prefs() / "favorites.json"),
            "{\n  \"videos\": [\n    \"abc\"\n  ],\n  \"clips\": [\n    \"c\"\n  ],\n  \"images\": "
            "[]\n}");
  // Saving goes to the workspace file only, so the older file keeps its text.
  EXPECT_EQ(read_text(legacy()), R"({"videos":["abc"]})");

  for (const char* bad : {R"({"videos": "abc"})", R"({"videos": [1]})", "[]", "{} x"}) {
    SCOPED_TRACE(bad);
    write_text(prefs() / "favorites.json", bad);
    EXPECT_EQ(load_favorites(), Favorites{});
  }
}

TEST_F(CollectionsTest, SaverLogsFailures) {
  // A plain file now stands where the folder belongs, so creating the folder fails and each save
  // ends in an error.
  fs::remove_all(prefs());
  write_text(prefs(), "a file where the folder should be");
  testsupport::DiagCapture diag;
  collections_saver(CollectionKind::Videos).submit({});
  favorites_saver().submit({});
  // The writes run apart from submit, so the log is complete only after both savers have been
  // flushed.
  collections_saver(CollectionKind::Videos).flush();
  favorites_saver().flush();
  EXPECT_TRUE(diag.contains("[collections] save err: mkdir "));
  EXPECT_TRUE(diag.contains("[favorites] save err: mkdir "));
}

// A star clicked just before a workspace switch belongs to the workspace it
// was clicked in, however late its write runs.
TEST_F(CollectionsTest, SaveTargetIsFixedAtTheClick) {
  const std::string first = current_workspace_id();
  const auto second = create_workspace("Second");
  ASSERT_TRUE(second.ok());

  // The write of the first star is held until after the switch.
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  // This saver takes its path from favorites_path at submit, while its write function waits on a
  // gate. That makes sure that no write can finish before the switch below.
  WorkspaceFileSaver<Favorites> saver("favorites", favorites_path,
                                      [&](const fs::path& path, const Favorites& f) {
                                        std::unique_lock lk(mu);
                                        cv.wait(lk, [&] { return open; });
                                        return save_favorites_to(path, f);
                                      });
  // Two changes are submitted for the first workspace and one after the switch for the second. The
  // later of the first two must survive, so the first workspace ends with "queued" and the second
  // with "after switch".
  saver.submit(Favorites{{"held"}, {}, {}});
  saver.submit(Favorites{{"queued"}, {}, {}});
  ASSERT_TRUE(set_current_workspace(*second).ok());
  saver.submit(Favorites{{"after switch"}, {}, {}});
  {
    // The gate is opened under the lock the writer waits with, so the wake-up cannot slip between
    // its test and its sleep.
    std::lock_guard lk(mu);
    open = true;
  }
  cv.notify_all();
  saver.flush();
  EXPECT_EQ(load_favorites().videos, std::set<std::string>{"after switch"});
  ASSERT_TRUE(set_current_workspace(first).ok());
  EXPECT_EQ(load_favorites().videos, std::set<std::string>{"queued"});

  // The process's own savers, straight after a switch.
  collections_saver(CollectionKind::Clips).submit({new_collection("Mine")});
  favorites_saver().submit(Favorites{{}, {"c1"}, {}});
  ASSERT_TRUE(set_current_workspace(*second).ok());
  favorites_saver().flush();
  collections_saver(CollectionKind::Clips).flush();
  // Both changes were submitted before the switch, so they are missing here and turn up once the
  // first workspace is current again.
  EXPECT_EQ(load_favorites().clips, std::set<std::string>{}) << "the second workspace is untouched";
  EXPECT_TRUE(load_collections(CollectionKind::Clips).empty());
  ASSERT_TRUE(set_current_workspace(first).ok());
  EXPECT_EQ(load_favorites().clips, std::set<std::string>{"c1"});
  EXPECT_EQ(load_collections(CollectionKind::Clips).size(), 1u);
}

// The fixture is not used because it would create a workspace. Without one, loading gives empty
// results and does not turn to the older favorites file, although it is there, while saving
// reports an error instead of choosing a place of its own.
TEST(CollectionsSignedOut, LoadsEmptySavesFail) {
  testsupport::TempHome home;
  write_text(home.path() / "Library/Application Support/Tessarvolde/users/favorites.json",
             R"({"videos":["abc"]})");
  EXPECT_EQ(load_favorites(), Favorites{});
  EXPECT_TRUE(load_collections(CollectionKind::Videos).empty());
  auto st = save_favorites({});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "no current workspace (signed out)");
  EXPECT_FALSE(save_collections(CollectionKind::Images, {}).ok());
}

}  // namespace
}  // namespace tv

/*
 * Checks two preference files: user-preferences.json, shared by all workspaces, and a ui.json
 * inside each workspace. The shared file has two kinds of writer. write_root_prefs replaces it
 * with exactly the three typed keys, while save_sidebar_width, save_disk_quota_gb,
 * set_current_workspace and update_user_prefs change their own key and keep the others. The
 * workspace file is found through current_workspace in the shared one, so a workspace has to be
 * set before its preferences can be written.
 */
#include "app/preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/user_prefs_file.h"
#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

constexpr const char* kIdA = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* kIdB = "bbbbbbbb-2222-4222-8222-222222222222";

class PreferencesTest : public ::testing::Test {
 protected:
  std::filesystem::path support() const {
    return home_.path() / "Library/Application Support/Tessarvolde";
  }
  std::filesystem::path root_file() const { return support() / "user-preferences.json"; }
  testsupport::TempHome home_;
};

// Bad numbers cost only their own field, but a current_workspace of the wrong type, a repeated
// key, text after the object or a top level that is not an object gives all defaults. The width
// must fit 32 unsigned bits: 4294967295 is accepted and 4294967296 is not.
TEST_F(PreferencesTest, RootPrefsReadTable) {
  struct Case {
    const char* text;
    RootPrefs expected;
  } cases[] = {
      {R"({"current_workspace": "w"})", {std::nullopt, std::nullopt, "w"}},
      {R"({"sidebar_width": 240, "disk_quota_gb": null, "other": [1]})", {240, std::nullopt, {}}},
      {R"({"sidebar_width": 4294967295})", {4294967295u, {}, {}}},
      // A bad width defaults alone; the fields beside it stand.
      {R"({"sidebar_width": 4294967296, "current_workspace": "w"})", {{}, {}, "w"}},
      {R"({"sidebar_width": 1000000000000, "disk_quota_gb": 3})", {{}, 3, {}}},
      {R"({"sidebar_width": 240.5, "current_workspace": "w"})", {{}, {}, "w"}},
      {R"({"sidebar_width": 12.5, "current_workspace": "w"})", {{}, {}, "w"}},
      {R"({"sidebar_width": "240", "current_workspace": "w"})", {{}, {}, "w"}},
      {R"({"sidebar_width": -1, "current_workspace": "w"})", {{}, {}, "w"}},
      {R"({"sidebar_width": -5, "current_workspace": "w"})", {{}, {}, "w"}},
      // A bad quota too.
      {R"({"disk_quota_gb": -5, "sidebar_width": 240, "current_workspace": "w"})", {240, {}, "w"}},
      {R"({"disk_quota_gb": 1000000000000, "current_workspace": "w"})", {{}, {}, "w"}},
      {R"({"disk_quota_gb": "50", "current_workspace": "w"})", {{}, {}, "w"}},
      {R"({"current_workspace": 7})", {}},
      {R"({"current_workspace": "w", "current_workspace": "v"})", {}},
      {R"({"current_workspace": "w"} junk)", {}},
      {"[]", {}},
      {"not json", {}},
  };
  for (const auto& c : cases) {
    write_text(root_file(), c.text);
    EXPECT_EQ(read_root_prefs(), c.expected) << c.text;
  }
  std::filesystem::remove(root_file());
  // A missing file reads like an unusable one, as defaults and not as an error.
  EXPECT_EQ(read_root_prefs(), RootPrefs{});
}

TEST_F(PreferencesTest, TypedSaveWritesThreeKeysAndDropsOthers) {
  write_text(root_file(), R"({"current_workspace": "w", "zzz": true})");
  RootPrefs p = read_root_prefs();
  p.sidebar_width = 300;
  // The whole struct is written, so the unset quota appears as null and "zzz", which has no field
  // in RootPrefs, is lost.
  ASSERT_TRUE(write_root_prefs(p).ok());
  EXPECT_EQ(read_text(root_file()),
            "{\n  \"sidebar_width\": 300,\n  \"disk_quota_gb\": null,\n"
            "  \"current_workspace\": \"w\"\n}");
}

TEST_F(PreferencesTest, ASaveAfterABadWidthChangesOnlyTheWidth) {
  write_text(root_file(),
             R"({"sidebar_width": 1.5, "disk_quota_gb": 9, "current_workspace": "w"})");
  RootPrefs p = read_root_prefs();
  // Only the width is unset after this read. Had the bad value emptied the whole struct, the save
  // below would erase the quota and the workspace.
  EXPECT_EQ(p, (RootPrefs{std::nullopt, 9, "w"}));
  p.sidebar_width = 200;
  ASSERT_TRUE(write_root_prefs(p).ok());
  EXPECT_EQ(read_text(root_file()),
            "{\n  \"sidebar_width\": 200,\n  \"disk_quota_gb\": 9,\n"
            "  \"current_workspace\": \"w\"\n}");
}

TEST_F(PreferencesTest, WidthSaveChangesOnlyTheWidthAndOnlyWhenItDiffers) {
  // Without a file the width is written.
  ASSERT_TRUE(save_sidebar_width(320).ok());
  EXPECT_EQ(read_root_prefs().sidebar_width, 320u);
  // The same width again leaves the file untouched, byte for byte.
  write_text(root_file(), R"({"sidebar_width":320,   "current_workspace":"w", "zzz": [1]})");
  ASSERT_TRUE(save_sidebar_width(320).ok());
  // The uneven spacing would not survive a rewrite, so equal text shows that the file was not
  // written.
  EXPECT_EQ(read_text(root_file()), R"({"sidebar_width":320,   "current_workspace":"w", "zzz": [1]})");
  // A bad width is replaced; every other key, known or not, stays.
  write_text(root_file(), R"({"sidebar_width":-5, "disk_quota_gb": 9, "current_workspace":"w", "zzz": [1]})");
  // The stored -5 reads as no width, which differs from 160, so this save does write.
  ASSERT_TRUE(save_sidebar_width(160).ok());
  EXPECT_EQ(read_root_prefs(), (RootPrefs{160, 9, "w"}));
  // Read as plain JSON because RootPrefs cannot hold an unknown key.
  EXPECT_EQ(read_user_prefs_value()["zzz"], base::json::Json::array({1}));
}

TEST_F(PreferencesTest, QuotaSaveChangesOnlyTheQuotaAndOnlyWhenItDiffers) {
  // The quoted "50" is not a valid quota, so saving 120 replaces it while the width, the workspace
  // and "zzz" stay.
  write_text(root_file(), R"({"disk_quota_gb": "50", "sidebar_width": 240, "current_workspace": "w", "zzz": [1]})");
  ASSERT_TRUE(save_disk_quota_gb(120).ok());
  EXPECT_EQ(read_root_prefs(), (RootPrefs{240, 120, "w"}));
  EXPECT_NE(read_text(root_file()).find("\"zzz\""), std::string::npos);
  write_text(root_file(), R"({"disk_quota_gb":120, "current_workspace":"w"})");
  ASSERT_TRUE(save_disk_quota_gb(120).ok());
  // The missing space after the first colon would change in a rewrite, so this save was skipped
  // too.
  EXPECT_EQ(read_text(root_file()), R"({"disk_quota_gb":120, "current_workspace":"w"})");
}

TEST_F(PreferencesTest, UntypedAndTypedWritersKeepEachOthersFields) {
  ASSERT_TRUE(write_root_prefs(RootPrefs{240, 50, std::nullopt}).ok());
  // The typed writer's text ends in a newline and a brace. Cutting those two characters lets a
  // fourth key be added before the object is closed again.
  write_text(root_file(), read_text(root_file()).substr(0, read_text(root_file()).size() - 2) +
                              ",\n  \"extra\": 1\n}");
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  EXPECT_EQ(read_root_prefs(), (RootPrefs{240, 50, kIdA}));
  // set_current_workspace changed only its own key, so the one added by hand is still there.
  EXPECT_EQ(read_user_prefs_value()["extra"], 1);
  ASSERT_TRUE(write_root_prefs(RootPrefs{241, 50, kIdA}).ok());
  // The typed writer knows three keys, so its save removes "extra".
  EXPECT_FALSE(read_user_prefs_value().contains("extra"));
  EXPECT_EQ(current_workspace_id(), kIdA);
}

// Saves from several threads at once (the sidebar on the UI thread, a switch
// made by sign-in or sync elsewhere) each change their own key: none may be
// lost to another's read of the file before it.
TEST_F(PreferencesTest, SavesAtTheSameMomentKeepEveryKey) {
  constexpr int kThreads = 8;
  constexpr int kSaves = 50;
  std::vector<std::string> ids;
  // The number is padded to twelve digits to give the last group of the id its full length. The
  // list is complete before the threads start and is only read by them, so it needs no lock.
  for (int i = 0; i < kSaves; ++i) ids.push_back(fmt::format("cccccccc-3333-4333-8333-{:012d}", i));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; ids can be a reference because the threads
    // are joined before it is destroyed.
    threads.emplace_back([t, &ids] {
      for (int i = 0; i < kSaves; ++i) {
        if (t == 0) {
          EXPECT_TRUE(save_sidebar_width(200 + i).ok());
        } else if (t == 1) {
          EXPECT_TRUE(set_current_workspace(ids[i]).ok());
        } else if (t == 2) {
          EXPECT_TRUE(save_disk_quota_gb(10 + i).ok());
        } else {
          EXPECT_TRUE(update_user_prefs([&](base::json::Json& prefs) {
                        prefs[fmt::format("key{}", t)] = i;
                        return true;
                      }).ok());
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each thread saves in rising order, so its last value has to remain: width 249, quota 59 and
  // the fiftieth id.
  EXPECT_EQ(read_root_prefs(), (RootPrefs{200 + kSaves - 1, 10 + kSaves - 1, ids.back()}));
  const base::json::Json prefs = read_user_prefs_value();
  // A lost key reads as -1, which can never equal the expected 49.
  for (int t = 3; t < kThreads; ++t)
    EXPECT_EQ(prefs.value(fmt::format("key{}", t), -1), kSaves - 1) << t;
}

TEST_F(PreferencesTest, WorkspacePrefsFollowTheCurrentWorkspace) {
  // With no current workspace there is no file to write to, so the save fails with a message,
  // while a read just gives defaults.
  auto signed_out = write_workspace_prefs(WorkspacePrefs{"Vertical", {}});
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error().message(), "no current workspace (signed out)");
  EXPECT_EQ(read_workspace_prefs(), WorkspacePrefs{});

  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  ASSERT_TRUE(write_workspace_prefs(WorkspacePrefs{"Vertical", "my prompt"}).ok());
  EXPECT_EQ(read_text(support() / "workspaces" / kIdA / "preferences/ui.json"),
            "{\n  \"latest_format\": \"Vertical\",\n  \"post_prompt\": \"my prompt\"\n}");
  ASSERT_TRUE(set_current_workspace(kIdB).ok());
  // Workspace B starts with defaults although A has saved values.
  EXPECT_EQ(read_workspace_prefs(), WorkspacePrefs{});
  // Unset fields are written as null, not left out.
  ASSERT_TRUE(write_workspace_prefs(WorkspacePrefs{}).ok());
  EXPECT_EQ(read_text(support() / "workspaces" / kIdB / "preferences/ui.json"),
            "{\n  \"latest_format\": null,\n  \"post_prompt\": null\n}");
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  // Switching back finds A's values unchanged by the save made under B.
  EXPECT_EQ(read_workspace_prefs(), (WorkspacePrefs{"Vertical", "my prompt"}));

  // Format names are case-sensitive, and an unknown one is refused when writing.
  EXPECT_FALSE(write_workspace_prefs(WorkspacePrefs{"vertical", {}}).ok());
}

// Unlike the numbers in the shared file, a bad field here discards the whole record: with the
// format "square" the valid prompt "p" is dropped too. Unknown keys are ignored.
TEST_F(PreferencesTest, WorkspacePrefsReadTable) {
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  const auto file = support() / "workspaces" / kIdA / "preferences/ui.json";
  struct Case {
    const char* text;
    WorkspacePrefs expected;
  } cases[] = {
      {R"({"latest_format": "Square"})", {"Square", {}}},
      {R"({"latest_format": "Horizontal", "post_prompt": "p", "x": 0})", {"Horizontal", "p"}},
      {R"({"latest_format": "square", "post_prompt": "p"})", {}},
      {R"({"latest_format": 1, "post_prompt": "p"})", {}},
      {R"({"post_prompt": null})", {}},
      {R"({"post_prompt": ["p"]})", {}},
  };
  for (const auto& c : cases) {
    write_text(file, c.text);
    EXPECT_EQ(read_workspace_prefs(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tv

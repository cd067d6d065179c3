/*
 * Builds old workspace layouts by hand in a temporary home, runs migrate_workspace_layout on them,
 * and checks the folders, preferences and printed lines that result. A test lays out its input
 * first, then calls migrate_twice, which migrates, repeats the run to prove that the repeat has no
 * effect, and returns the lines of the first run. The ids of new workspaces are not known
 * beforehand, so tests find folders by display name through ids_by_name and build their expected
 * paths and preferences from the id found.
 */
#include "app/startup/workspace_layout.h"

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/json.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using base::json::Json;
using testsupport::read_text;
using testsupport::snapshot_tree;
using testsupport::write_text;

// Both constants are already lower-case UUIDs, so folders with these names must keep them. This
// one is created without a name file, the other with one.
constexpr const char* kCanonical = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* kNamedCanonical = "bbbbbbbb-2222-4222-8222-222222222222";

class WorkspaceLayoutTest : public ::testing::Test {
 protected:
  fs::path support() const { return home_.path() / "Library/Application Support/Tessarvolde"; }
  fs::path workspaces() const { return support() / "workspaces"; }
  Json json_at(const fs::path& p) const { return base::json::parse(read_text(p)).value(); }
  Json prefs() const { return json_at(support() / "user-preferences.json"); }

  // The workspace folders by display name.
  std::map<std::string, std::string> ids_by_name() const {
    // Two folders with the same display name would share one entry, so the size of the map counts
    // distinct names.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(workspaces())) {
      // is_directory follows links, so a link to a folder passes it and needs the second check.
      if (!e.is_directory() || e.is_symlink()) continue;
      const auto name = e.path().filename().string();
      if (!is_workspace_id(name)) continue;
      out[json_at(e.path() / "workspace.json").at("name").get<std::string>()] = name;
    }
    return out;
  }

  // Runs the migration; a second run must print nothing and change no byte.
  std::vector<std::string> migrate_twice() {
    std::vector<std::string> first;
    {
      testsupport::DiagCapture diag;
      migrate_workspace_layout(support());
      first = diag.lines();
    }
    // Taken after the first run and over the whole home, so a write outside the support folder
    // would show as well.
    const auto before = snapshot_tree(home_.path());
    testsupport::DiagCapture diag;
    migrate_workspace_layout(support());
    EXPECT_EQ(diag.lines(), std::vector<std::string>{});
    EXPECT_EQ(snapshot_tree(home_.path()), before);
    return first;
  }

  // Must be declared before support_, whose initializer calls support() and so reads home_;
  // members are initialized in the order of their declaration.
  testsupport::TempHome home_;
  // The comma operator runs create_directories for its effect and then yields the path, so the
  // support folder exists before a test body starts.
  const fs::path support_ = (fs::create_directories(support()), support());
};

TEST_F(WorkspaceLayoutTest, EmptyFolderGetsMyWorkspace) {
  auto lines = migrate_twice();
  auto ids = ids_by_name();
  ASSERT_EQ(ids.size(), 1u);
  const std::string id = ids.at("My workspace");
  EXPECT_TRUE(base::is_uuid_lower(id));
  EXPECT_EQ(read_text(support() / "user-preferences.json"),
            "{\n  \"current_workspace\": \"" + id + "\"\n}");
  EXPECT_EQ(lines, std::vector<std::string>{}) << "nothing was migrated";
}

TEST_F(WorkspaceLayoutTest, FlatLayoutMovesIntoTheNewWorkspace) {
  write_text(support() / "original-videos/v/x.mp4", "video");
  write_text(support() / "clips/v/c/clip.json", "{}");
  write_text(support() / "images/i.png", "png");
  write_text(support() / "logs.json", "[]");
  write_text(support() / "post-prompt.json", "{}");
  write_text(support() / "preferences/favorites.json", "{\"videos\": []}");
  write_text(support() / "preferences/session.json", "{\"device_token\": \"t\"}");
  // This one file is split by key: sidebar_width and disk_quota_gb go to the app-wide
  // user-preferences.json, while latest_format belongs to the workspace and stays in its ui.json.
  write_text(support() / "preferences/ui.json",
             "{\"sidebar_width\": 300, \"disk_quota_gb\": 20, \"latest_format\": \"Vertical\"}");
  // Other app-wide keys survive the move.
  write_text(support() / "user-preferences.json", "{\"keep\": true}");
  const auto lines = migrate_twice();

  const fs::path ws = workspaces() / ids_by_name().at("My workspace");
  EXPECT_EQ(lines, std::vector<std::string>{"[workspace] migrating legacy flat layout into " +
                                            ws.string()});
  for (const char* moved : {"original-videos/v/x.mp4", "clips/v/c/clip.json", "images/i.png",
                            "logs.json", "post-prompt.json", "preferences/favorites.json"}) {
    EXPECT_TRUE(fs::exists(ws / moved)) << moved;
    EXPECT_FALSE(fs::exists(support() / moved)) << moved;
  }
  EXPECT_EQ(read_text(support() / "tessarvolde-session.json"), "{\"device_token\": \"t\"}");
  EXPECT_FALSE(fs::exists(support() / "preferences"));
  EXPECT_EQ(prefs(), Json({{"current_workspace", ws.filename().string()},
                           {"disk_quota_gb", 20},
                           {"keep", true},
                           {"sidebar_width", 300}}));
  EXPECT_EQ(read_text(ws / "preferences/ui.json"), "{\n  \"latest_format\": \"Vertical\"\n}");
}

TEST_F(WorkspaceLayoutTest, FlatLayoutWithoutLegacyPreferencesKeepsOtherKeys) {
  write_text(support() / "user-preferences.json",
             "{\"disk_quota_gb\": 5, \"sidebar_width\": 280, \"workspaces\": []}");
  migrate_twice();
  const std::string id = ids_by_name().at("My workspace");
  // The obsolete key goes, the others stay.
  EXPECT_EQ(prefs(), Json({{"current_workspace", id}, {"disk_quota_gb", 5}, {"sidebar_width", 280}}));
}

TEST_F(WorkspaceLayoutTest, UnreadableLegacyItemsStayWhereTheyAre) {
  // A duplicate key: the legacy ui.json is left with its line, so is its folder.
  write_text(support() / "preferences/ui.json", "{\"sidebar_width\": 1, \"sidebar_width\": 2}");
  testsupport::TempDir outside;
  write_text(outside.path() / "secret.mp4", "x");
  fs::create_directory_symlink(outside.path(), support() / "original-videos");
  // Both items are still in place for the second run, which migrate_twice requires to be silent,
  // so the messages checked below come from the first run alone.
  auto lines = migrate_twice();
  EXPECT_EQ(read_text(support() / "preferences/ui.json"),
            "{\"sidebar_width\": 1, \"sidebar_width\": 2}");
  EXPECT_TRUE(fs::is_symlink(support() / "original-videos"));
  const fs::path ws = workspaces() / ids_by_name().at("My workspace");
  // symlink_status does not follow the link, so a link moved into the workspace would be found
  // even if its target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ws / "original-videos")));
  EXPECT_TRUE(fs::exists(outside.path() / "secret.mp4"));
  auto has = [&](std::string_view part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("[workspace] migrate: legacy ui.json left in place"));
  EXPECT_TRUE(has("[workspace] migrate: left symbolic link"));
}

// Seven folders count as workspaces: five slugs, which are my-workspace, Team A, named, damaged
// and the upper-case id, and two that already have lower-case UUID names. The five are migrated
// with one printed line each, and the two keep their folder names.
TEST_F(WorkspaceLayoutTest, SlugFoldersBecomeUuidFolders) {
  fs::create_directories(workspaces() / "my-workspace" / "original-videos");
  fs::create_directories(workspaces() / "Team A");
  write_text(workspaces() / "named/workspace.json", "{\"name\": \"Named one\"}");
  // The name is a number and not a string, so the record counts as damaged and the folder's own
  // name becomes the display name.
  write_text(workspaces() / "damaged/workspace.json", "{\"name\": 1}");
  fs::create_directories(workspaces() / "CCCCCCCC-3333-4333-8333-333333333333");
  fs::create_directories(workspaces() / kCanonical);
  write_text(workspaces() / kNamedCanonical / "workspace.json", "{\"name\": \"Kept\"}");
  // Never touched: a link leading out, a hidden folder, a file, a non-UTF-8 name.
  testsupport::TempDir outside;
  fs::create_directory_symlink(outside.path(), workspaces() / "linked");
  fs::create_directories(workspaces() / ".partial");
  write_text(workspaces() / "loose.txt", "x");
  fs::create_directories(workspaces() / "bad\xff");
  write_text(support() / "user-preferences.json",
             "{\"current_workspace\": \"Team A\", \"sidebar_width\": 250, \"workspaces\": [\"x\"]}");

  auto lines = migrate_twice();

  auto ids = ids_by_name();
  EXPECT_EQ(ids.size(), 7u);
  for (const char* name : {"My workspace", "Team A", "Named one", "damaged"})
    EXPECT_TRUE(ids.count(name) && ids[name] != kCanonical && ids[name] != kNamedCanonical) << name;
  EXPECT_EQ(ids.at(kCanonical), kCanonical);
  EXPECT_EQ(ids.at("Kept"), kNamedCanonical);
  EXPECT_TRUE(fs::exists(workspaces() / ids.at("My workspace") / "original-videos"));
  // The upper-case id counts as a slug and keeps its text as its name.
  EXPECT_TRUE(ids.count("CCCCCCCC-3333-4333-8333-333333333333"));
  for (const char* left : {"linked", ".partial", "loose.txt", "bad\xff"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(workspaces() / left))) << left;
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // The damaged record was kept aside before its folder got a new name file.
  bool kept_aside = false;
  // The suffix after the prefix is not fixed and directory order is unspecified, so the loop
  // gathers the answer over the whole folder.
  for (const auto& e : fs::directory_iterator(workspaces() / ids.at("damaged")))
    kept_aside |= e.path().filename().string().starts_with(".workspace.json.damaged-");
  EXPECT_TRUE(kept_aside);

  EXPECT_EQ(prefs(), Json({{"current_workspace", ids.at("Team A")}, {"sidebar_width", 250}}));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.starts_with("[workspace] migrated slug '");
                          }),
            5);
  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        "[workspace] migrated slug 'Team A' → uuid folder") != lines.end());
}

// The preference follows a folder that was migrated, as with Team A above. Here team is migrated
// but the preference says elsewhere, so it must come through as it is, with no fallback to an
// existing workspace.
TEST_F(WorkspaceLayoutTest, CurrentWorkspaceNamingAnotherFolderIsUnchanged) {
  fs::create_directories(workspaces() / "team");
  write_text(support() / "user-preferences.json", "{\"current_workspace\": \"elsewhere\"}");
  migrate_twice();
  EXPECT_EQ(prefs(), Json({{"current_workspace", "elsewhere"}}));
}

}  // namespace
}  // namespace tv

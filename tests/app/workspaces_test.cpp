/*
 * Runs the workspace functions against a temporary home folder and checks both what they return
 * and what they leave on disk. Each workspace is a folder named by its id, with a display name in
 * workspace.json, while the current one is a key in user-preferences.json. Tests lay out these
 * files by hand or through the API, call one operation, then read the files back.
 * WORKSPACE_REVISION is shared by the whole process, so tests load it first and check the
 * difference, never an absolute value. Refused calls are also checked for side effects: no folder
 * made and no revision counted.
 */
#include "app/workspaces.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/disk_usage.h"
#include "app/session.h"
#include "app/user_prefs_file.h"
#include "base/fs.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

// As strings the three ids sort A, B, Z. Tests that sort ids, or fall back to id order, rely on
// this.
constexpr const char* kIdA = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* kIdB = "bbbbbbbb-2222-4222-8222-222222222222";
constexpr const char* kIdZ = "ffffffff-9999-4999-8999-999999999999";

// GoogleTest builds a new fixture for each test, so every test starts with its own home folder and
// no workspaces, preferences or session.
class WorkspacesTest : public ::testing::Test {
 protected:
  fs::path support() const { return home_.path() / "Library/Application Support/Tessarvolde"; }
  fs::path ws(const std::string& id) const { return support() / "workspaces" / id; }
  fs::path prefs_file() const { return support() / "user-preferences.json"; }
  // Without a name the folder gets no workspace.json, which is the case where the id serves as
  // name. The name is pasted into the JSON unescaped, so it must not hold quotes or backslashes.
  void make_ws(const std::string& id, std::optional<std::string> name = std::nullopt) {
    fs::create_directories(ws(id));
    if (name) write_text(ws(id) / "workspace.json", "{\n  \"name\": \"" + *name + "\"\n}");
  }
  // An ASSERT in a helper leaves only the helper. A test goes on after a failed sign-in, with the
  // failure recorded.
  void sign_in() { ASSERT_TRUE(save_session(Session{"dev", "ref", {}, {}, {}}).ok()); }

  testsupport::TempHome home_;
};

// Birth time as the listing sees it; nothing when the file system keeps none.
std::optional<std::pair<std::int64_t, std::int64_t>> birth(const fs::path& p) {
  struct statx stx {};
  // statx can succeed without supplying a birth time, so the returned mask has to be checked as
  // well as the result.
  if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0 ||
      !(stx.stx_mask & STATX_BTIME))
    return std::nullopt;
  return std::make_pair<std::int64_t, std::int64_t>(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
}

TEST_F(WorkspacesTest, AppSupportDirIsCreatedUnderHome) {
  auto dir = app_support_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, support());
  EXPECT_TRUE(fs::is_directory(support()));
}

TEST_F(WorkspacesTest, WithoutHomeEveryRootFailsAndNothingIsSignedIn) {
  // Copied before unsetenv, since the pointer from getenv may not outlive the change.
  const std::string old = std::getenv("HOME");
  ::unsetenv("HOME");
  // All results are gathered while HOME is missing and checked only after it is back. A failing
  // ASSERT in between would leave the test with HOME unset for the tests that follow.
  auto dir = app_support_dir();
  EXPECT_FALSE(load_session().has_value());
  auto saved = save_session(Session{"d", "r", {}, {}, {}});
  const std::string current = current_workspace_id();
  auto wsdir = workspace_dir();
  ::setenv("HOME", old.c_str(), 1);

  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().message(), "HOME not set");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "HOME not set");
  EXPECT_EQ(current, "");
  ASSERT_FALSE(wsdir.ok());
  // With no home there is no current id either, so workspace_dir() reports being signed out and
  // not the missing HOME.
  EXPECT_EQ(wsdir.error().message(), "no current workspace (signed out)");
}

// The check covers form only: lower-case hex digits in groups of 8, 4, 4, 4 and 12. The version
// and variant digits are free, as the second case shows. Since the id becomes a folder name, ""
// and ".." must fail.
TEST(WorkspaceIdTest, PatternIsLowerCaseHyphenatedUuid) {
  struct Case {
    const char* id;
    bool ok;
  } cases[] = {
      {"aaaaaaaa-1111-4111-8111-111111111111", true},
      {"0123abcd-ef01-2345-6789-abcdef012345", true},
      {"AAAAAAAA-1111-4111-8111-111111111111", false},
      {"aaaaaaaa11114111811111111111111111111", false},
      {"aaaaaaaa-1111-4111-8111-11111111111", false},
      {"aaaaaaaa-1111-4111-8111-1111111111111", false},
      {"gaaaaaaa-1111-4111-8111-111111111111", false},
      {"", false},
      {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_workspace_id(c.id), c.ok) << c.id;
}

TEST_F(WorkspacesTest, ListingKeepsOnlyWorkspaceFoldersOrderedByCreationThenId) {
  // Z is made first, so creation order differs from id order and the two sort keys can be told
  // apart.
  make_ws(kIdZ, "Zed");
  make_ws(kIdA, "  padded  ");
  make_ws(kIdB, "   ");
  // Three things that must not be listed: an upper-case id, a name that is no id, and a plain file
  // whose name is a valid id.
  fs::create_directories(ws("AAAAAAAA-1111-4111-8111-111111111111"));
  fs::create_directories(ws("not-a-workspace"));
  write_text(ws("cccccccc-3333-4333-8333-333333333333"), "a plain file");

  // Expected order: creation time ascending where the file system records
  // it, the id breaking ties; without birth times every folder counts as
  // created at the epoch and the ids decide.
  std::vector<std::string> expected = {kIdZ, kIdA, kIdB};
  std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
    // Seconds and nanoseconds compare as a pair before the id does. Two folders made within the
    // same second are still ordered by their nanoseconds.
    auto ba = birth(ws(a)).value_or(std::make_pair(0L, 0L));
    auto bb = birth(ws(b)).value_or(std::make_pair(0L, 0L));
    return std::tie(ba, a) < std::tie(bb, b);
  });
  if (!birth(ws(kIdZ))) {
    EXPECT_EQ(expected, (std::vector<std::string>{kIdA, kIdB, kIdZ}));
  }

  auto listed = list_workspaces();
  std::vector<std::string> ids;
  for (auto& w : listed) ids.push_back(w.id);
  EXPECT_EQ(ids, expected);
  // Names are listed as stored, so the padding around "padded" stays. A name of blanks only is
  // replaced by the id.
  const std::map<std::string, std::string> names = {
      {kIdA, "  padded  "}, {kIdB, kIdB}, {kIdZ, "Zed"}};
  for (auto& w : listed) EXPECT_EQ(w.name, names.at(w.id)) << w.id;
  auto on_disk = workspace_ids_on_disk();
  // Sorted first because this test promises only the set of ids from workspace_ids_on_disk(), not
  // their order.
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, (std::vector<std::string>{kIdA, kIdB, kIdZ}));
}

TEST_F(WorkspacesTest, ListingWithoutWorkspacesFolderIsEmptyAndCreatesNothing) {
  EXPECT_TRUE(list_workspaces().empty());
  EXPECT_FALSE(fs::exists(support() / "workspaces"));
}

TEST_F(WorkspacesTest, DisplayNameFallsBackToIdForDamagedFiles) {
  // A null expectation means the id is returned. An extra key does no harm, but a repeated name, a
  // name that is not a string, trailing text or an empty file discards the stored name altogether.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"name\": \"ok\", \"name\": \"twice\"}", nullptr},
      {"{\"name\": 3}", nullptr},
      {"{\"other\": \"x\"}", nullptr},
      {"{\"name\": \"ok\"} trailing", nullptr},
      {"{\"name\": \"ok\", \"extra\": [1]}", "ok"},
      {"", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    make_ws(kIdA);
    write_text(ws(kIdA) / "workspace.json", text);
    EXPECT_EQ(read_workspace_name(kIdA), expected ? expected : kIdA) << text;
  }
}

TEST_F(WorkspacesTest, CurrentIdComesFromTrimmedPreferenceWithoutNeedingAFolder) {
  // The doubled backslash puts a JSON newline escape into the file, so the stored value ends in a
  // real line break that has to be trimmed too.
  write_text(prefs_file(), "{\"current_workspace\": \"  " + std::string(kIdB) + "\\n\"}");
  EXPECT_EQ(current_workspace_id(), kIdB);
  EXPECT_FALSE(fs::exists(ws(kIdB)));
  // Asking for the id leaves the disk alone, while asking for the directory creates it. Callers
  // that only want to know the id should not use workspace_dir().
  auto dir = workspace_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, ws(kIdB));
  EXPECT_TRUE(fs::is_directory(ws(kIdB)));
}

TEST_F(WorkspacesTest, UnusablePreferenceFallsBackToOldestFolder) {
  make_ws(kIdA);
  // Each value is either no string, blank, or unusable as a single folder name. None may be joined
  // to the workspaces path, so the existing folder is chosen, even with nobody signed in.
  for (const char* value : {"42", "\"..\"", "\".\"", "\"a/b\"", "\"   \"", "null"}) {
    write_text(prefs_file(), std::string("{\"current_workspace\": ") + value + "}");
    EXPECT_EQ(current_workspace_id(), kIdA) << value;
  }
}

// Looking up the current workspace makes one only for a signed-in user. Signed out, the answer is
// empty and neither files nor the revision change.
TEST_F(WorkspacesTest, SignedOutWithoutWorkspaceHasNoneAndCreatesNothing) {
  const auto rev = WORKSPACE_REVISION.load();
  EXPECT_EQ(current_workspace_id(), "");
  EXPECT_FALSE(fs::exists(support() / "workspaces"));
  EXPECT_FALSE(fs::exists(prefs_file()));
  EXPECT_EQ(WORKSPACE_REVISION.load(), rev);
}

TEST_F(WorkspacesTest, SignedInWithoutWorkspaceGetsMyWorkspaceOnce) {
  sign_in();
  const auto rev = WORKSPACE_REVISION.load();
  const std::string id = current_workspace_id();
  ASSERT_TRUE(is_workspace_id(id));
  // The second call must find the workspace that the first one made. The revision rises by one
  // over both calls, so a repeated lookup neither creates nor signals again.
  EXPECT_EQ(current_workspace_id(), id);
  EXPECT_EQ(WORKSPACE_REVISION.load(), rev + 1);
  EXPECT_EQ(read_text(ws(id) / "workspace.json"), "{\n  \"name\": \"My workspace\"\n}");
  EXPECT_EQ(workspace_ids_on_disk(), std::vector<std::string>{id});
}

// Outer blanks and leading dots go first, then separators and NUL bytes. The order shows in
// "/.hidden": the slash shields the dot, which stays. In the same way "/.." becomes ".." and is
// refused by that name, whereas "..." is already empty. " . . " loses its first dot and ends as
// ".".
TEST_F(WorkspacesTest, SetCurrentWorkspaceCleansTheId) {
  struct Case {
    std::string given;
    std::string stored;  // empty: refused
    std::string error;
  } cases[] = {
      {"  " + std::string(kIdA) + "  ", kIdA, ""},
      {"../" + std::string(kIdA), kIdA, ""},
      {"..\\a/b\\c", "abc", ""},
      {std::string("a\0b", 3), "ab", ""},
      {"/.hidden", ".hidden", ""},
      {"  ...  ", "", "workspace id can't be empty"},
      {" . . ", "", "invalid workspace id: ."},
      {"...", "", "workspace id can't be empty"},
      {"/\\ /", "", "workspace id can't be empty"},
      {"/..", "", "invalid workspace id: .."},
      {"/.", "", "invalid workspace id: ."},
  };
  for (const auto& c : cases) {
    const auto rev = WORKSPACE_REVISION.load();
    auto st = set_current_workspace(c.given);
    if (c.stored.empty()) {
      ASSERT_FALSE(st.ok()) << c.given;
      EXPECT_EQ(st.error().message(), c.error);
      // A refused id must not signal a change, since listeners would reload for nothing.
      EXPECT_EQ(WORKSPACE_REVISION.load(), rev);
      continue;
    }
    ASSERT_TRUE(st.ok()) << c.given << ": " << st.error().chain();
    EXPECT_EQ(read_user_prefs_value()["current_workspace"], c.stored);
    EXPECT_TRUE(fs::is_directory(ws(c.stored)));
    // The first two cases both store A, so choosing the workspace that is already current counts
    // as a change too.
    EXPECT_EQ(WORKSPACE_REVISION.load(), rev + 1);
  }
  // Nothing was ever created beside the workspaces.
  for (auto& e : fs::directory_iterator(support()))
    EXPECT_TRUE(e.path().filename() == "workspaces" ||
                e.path().filename() == "user-preferences.json")
        << e.path();
}

TEST_F(WorkspacesTest, PreferenceWritesKeepEveryKeySorted) {
  // The keys are out of order at both levels, and most of them have nothing to do with workspaces.
  // A switch must carry them all over, null values included.
  write_text(prefs_file(),
             "{\"zeta\": {\"b\": 1, \"a\": [true, null]}, \"sidebar_width\": 240,"
             " \"alpha\": null}");
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  // Object keys come out sorted at every depth, but array elements keep their order because it has
  // meaning.
  EXPECT_EQ(read_text(prefs_file()),
            "{\n  \"alpha\": null,\n  \"current_workspace\": \"" + std::string(kIdA) +
                "\",\n  \"sidebar_width\": 240,\n  \"zeta\": {\n    \"a\": [\n      true,\n"
                "      null\n    ],\n    \"b\": 1\n  }\n}");
}

// A file that holds no object cannot take the switch: reporting it done
// while the old workspace stayed current would lose it. The file is kept.
TEST_F(WorkspacesTest, PreferenceFileWithoutAnObjectIsKeptAsideAndTheSwitchLands) {
  // All three texts are valid JSON, so a parse error alone would not catch them. The switch needs
  // an object to put its key into.
  for (const char* text : {"[1, 2]", "\"text\"", "7"}) {
    write_text(prefs_file(), text);
    ASSERT_TRUE(set_current_workspace(kIdA).ok()) << text;
    EXPECT_EQ(read_user_prefs_value(), (base::json::Json{{"current_workspace", kIdA}})) << text;
    EXPECT_EQ(current_workspace_id(), kIdA) << text;
    bool kept = false;
    for (auto& e : fs::directory_iterator(support())) {
      const std::string name = e.path().filename().string();
      // The content is compared as well as the name prefix, which proves that the user's text was
      // moved aside whole.
      if (name.rfind(".user-preferences.json.damaged-", 0) == 0 && read_text(e.path()) == text) {
        kept = true;
        fs::remove(e.path());
      }
    }
    EXPECT_TRUE(kept) << text;
  }
}

TEST_F(WorkspacesTest, DamagedPreferenceFileIsKeptAsideBeforeOverwrite) {
  // The text breaks off after the colon. Reading gives an empty object instead of an error, so
  // only the later write has to deal with the damaged file.
  write_text(prefs_file(), "{\"current_workspace\": ");
  EXPECT_TRUE(read_user_prefs_value().is_object());
  EXPECT_TRUE(read_user_prefs_value().empty());
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  int kept = 0;
  for (auto& e : fs::directory_iterator(support())) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".user-preferences.json.damaged-", 0) == 0) {
      ++kept;
      EXPECT_EQ(read_text(e.path()), "{\"current_workspace\": ");
    }
    // No temporary file may be left in the folder once the write has finished.
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  // Exactly one copy is expected: the two reads above must not set the file aside as well.
  EXPECT_EQ(kept, 1);
}

TEST_F(WorkspacesTest, CreateWorkspaceStoresTrimmedNameWithoutSwitching) {
  make_ws(kIdA);
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  // Taken after the switch to A, so the check below covers the creation alone. Creating a
  // workspace neither selects it nor raises the revision.
  const auto rev = WORKSPACE_REVISION.load();
  auto id = create_workspace("  Team  ");
  ASSERT_TRUE(id.ok());
  EXPECT_TRUE(is_workspace_id(*id));
  EXPECT_EQ(read_workspace_name(*id), "Team");
  EXPECT_EQ(current_workspace_id(), kIdA);
  EXPECT_EQ(WORKSPACE_REVISION.load(), rev);

  auto blank = create_workspace(" \t ");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().message(), "workspace name can't be empty");
}

TEST_F(WorkspacesTest, DeletingTheOnlyCurrentWorkspaceLeavesANewMyWorkspace) {
  make_ws(kIdA, "Only");
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  // The sync state lies outside the workspace folder, so removing the folder alone would leave it
  // behind.
  write_text(support() / "workspace-sync" / (std::string(kIdA) + ".json"), "{}");
  const auto rev = WORKSPACE_REVISION.load();

  ASSERT_TRUE(delete_workspace(kIdA).ok());
  EXPECT_FALSE(fs::exists(ws(kIdA)));
  EXPECT_FALSE(fs::exists(support() / "workspace-sync" / (std::string(kIdA) + ".json")));
  const std::string now = current_workspace_id();
  EXPECT_NE(now, kIdA);
  EXPECT_EQ(read_workspace_name(now), "My workspace");
  // No session is saved here, yet a replacement appears, unlike in a plain signed-out lookup.
  // Deletion and replacement together raise the revision by two.
  EXPECT_EQ(WORKSPACE_REVISION.load(), rev + 2);
}

TEST_F(WorkspacesTest, DeletingTheCurrentWorkspaceSwitchesToTheOldestOther) {
  make_ws(kIdA);
  make_ws(kIdB);
  // B is made current although A is older, so the switch to A can only come from the deletion.
  ASSERT_TRUE(set_current_workspace(kIdB).ok());
  ASSERT_TRUE(delete_workspace(kIdB).ok());
  EXPECT_EQ(current_workspace_id(), kIdA);
  EXPECT_TRUE(fs::exists(ws(kIdA)));
}

// A folder that is already gone is no error: the call still succeeds, so that leftover sync state
// can be cleared and the revision raised. A stays current throughout.
TEST_F(WorkspacesTest, DeletingAGoneFolderStillClearsSyncStateAndBumps) {
  make_ws(kIdA);
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  write_text(support() / "workspace-sync" / (std::string(kIdB) + ".json"), "{}");
  const auto rev = WORKSPACE_REVISION.load();
  testsupport::DiagCapture diag;
  ASSERT_TRUE(delete_workspace(kIdB).ok());
  EXPECT_FALSE(fs::exists(support() / "workspace-sync" / (std::string(kIdB) + ".json")));
  EXPECT_EQ(WORKSPACE_REVISION.load(), rev + 1);
  // The single diagnostic line records the resolved path and that nothing was there, which tells
  // this case apart from a real removal.
  ASSERT_EQ(diag.lines().size(), 1u);
  EXPECT_EQ(diag.lines()[0], "[workspace] delete " + std::string(kIdB) +
                                 ": dir=" + ws(kIdB).string() + " exists=false");
}

TEST_F(WorkspacesTest, DeleteRefusesAnythingButAWorkspaceId) {
  make_ws(kIdA);
  ASSERT_TRUE(set_current_workspace(kIdA).ok());
  // These files sit one level above the workspaces folder and in the home folder itself, where a
  // path with ".." would lead.
  write_text(support() / "session-marker", "keep");
  write_text(home_.path() / "outside", "keep");
  const auto rev = WORKSPACE_REVISION.load();
  // The ids are refused, not cleaned as in set_current_workspace(), because a cleaned id could
  // delete a different folder than the one asked for. The last one would even resolve to an
  // existing workspace and is still refused. The message repeats the id unchanged.
  for (const char* id :
       {"", ".", "..", "../..", "../../../..", "/", "workspaces",
        "AAAAAAAA-1111-4111-8111-111111111111", "aaaaaaaa-1111-4111-8111-111111111111/..",
        "../workspaces/aaaaaaaa-1111-4111-8111-111111111111"}) {
    auto st = delete_workspace(id);
    ASSERT_FALSE(st.ok()) << id;
    EXPECT_EQ(st.error().message(), "invalid workspace id: " + std::string(id));
  }
  EXPECT_TRUE(fs::exists(ws(kIdA)));
  EXPECT_TRUE(fs::exists(support() / "session-marker"));
  EXPECT_TRUE(fs::exists(home_.path() / "outside"));
  EXPECT_EQ(current_workspace_id(), kIdA);
  EXPECT_EQ(WORKSPACE_REVISION.load(), rev);
}

TEST_F(WorkspacesTest, AdoptWritesNameOrIdAndRefusesNonUuids) {
  // Adopting creates the folder if needed and always leaves a usable name: blanks only give the
  // id, other names are trimmed.
  ASSERT_TRUE(adopt_workspace_folder(kIdA, "  ").ok());
  EXPECT_EQ(read_text(ws(kIdA) / "workspace.json"),
            "{\n  \"name\": \"" + std::string(kIdA) + "\"\n}");
  ASSERT_TRUE(adopt_workspace_folder(kIdB, " Cloud ").ok());
  EXPECT_EQ(read_workspace_name(kIdB), "Cloud");

  auto bad = adopt_workspace_folder("../evil", "x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "not a uuid: ../evil");
  // This is where "../evil" would land when joined to the workspaces folder.
  EXPECT_FALSE(fs::exists(support() / "evil"));
}

// A switcher render or a sync pass that listed a workspace just before it was
// deleted reads its name and refreshes it afterwards: neither may bring the
// folder back, or it returns as a ghost entry named by its id.
TEST_F(WorkspacesTest, ReadingOrRefreshingTheNameOfARemovedWorkspaceMakesNoFolder) {
  make_ws(kIdA, "Seed");
  make_ws(kIdB);
  ASSERT_TRUE(set_current_workspace(kIdB).ok());
  ASSERT_TRUE(delete_workspace(kIdA).ok());

  // The name of a removed workspace reads as its id, with no error, so a late reader still gets
  // something to show.
  EXPECT_EQ(read_workspace_name(kIdA), kIdA);
  EXPECT_FALSE(fs::exists(ws(kIdA)));
  // Refreshing does fail, since it would have to write a file into a folder that no longer exists.
  EXPECT_FALSE(refresh_workspace_name(kIdA).ok());
  EXPECT_EQ(known_workspace_ids(), (std::vector<std::string>{kIdB}));
  EXPECT_FALSE(fs::exists(ws(kIdA)));

  // A folder that is there gets its display name; an unchanged file stays.
  ASSERT_TRUE(refresh_workspace_name(kIdB).ok());
  EXPECT_EQ(read_text(ws(kIdB) / "workspace.json"), "{\n  \"name\": \"" + std::string(kIdB) + "\"\n}");
  ASSERT_TRUE(write_workspace_name(kIdB, "Kept").ok());
  // Set back by a full day, so a rewrite shows in the time stamp however coarse the file system's
  // clock is.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(ws(kIdB) / "workspace.json", old);
  ASSERT_TRUE(refresh_workspace_name(kIdB).ok());
  EXPECT_EQ(read_workspace_name(kIdB), "Kept");
  EXPECT_EQ(fs::last_write_time(ws(kIdB) / "workspace.json"), old);
  EXPECT_FALSE(refresh_workspace_name("..").ok());
}

// A job that resolved the current workspace before the switch, starved until
// after the deletion, makes a folder in it: no listing shows it, it is removed
// again, and only a workspace made current or adopted again comes back.
TEST_F(WorkspacesTest, AFolderMadeInADeletedWorkspaceIsNotAWorkspace) {
  make_ws(kIdA, "Seed");
  make_ws(kIdB, "Kept");
  make_ws(kIdZ);
  ASSERT_TRUE(set_current_workspace(kIdB).ok());
  for (const char* id : {kIdA, kIdZ}) ASSERT_TRUE(delete_workspace(id).ok());
  // One folder comes back with content and one empty. Neither may pass for a workspace, so being
  // empty cannot be the test.
  fs::create_directories(ws(kIdA) / "original-videos");
  fs::create_directories(ws(kIdZ));
  testsupport::DiagCapture diag;

  EXPECT_EQ(known_workspace_ids(), (std::vector<std::string>{kIdB}));
  EXPECT_EQ(workspace_ids_on_disk(), (std::vector<std::string>{kIdB}));
  // Listing has a side effect here: it deletes the folder that was made again, content included.
  EXPECT_FALSE(fs::exists(ws(kIdA)));
  EXPECT_TRUE(diag.contains("[workspace] " + std::string(kIdA) + " was made again after its deletion: removed"));

  // Made by hand once more, but this time the preference names it as current, and that is enough
  // to keep it. Z returns through adoption instead.
  fs::create_directories(ws(kIdA));
  ASSERT_TRUE(adopt_workspace_folder(kIdZ, "Cloud").ok());
  write_text(prefs_file(), "{\"current_workspace\": \"" + std::string(kIdA) + "\"}");
  auto listed = workspace_ids_on_disk();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{kIdA, kIdB, kIdZ}));
}

TEST_F(WorkspacesTest, UnchangedNameLeavesWorkspaceJsonUntouched) {
  make_ws(kIdA);
  ASSERT_TRUE(write_workspace_name(kIdA, "Same").ok());
  const fs::path file = ws(kIdA) / "workspace.json";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(file, old);
  // Writing the same name again must skip the file, while the different name below shows that the
  // time stamp does move on a real write.
  ASSERT_TRUE(write_workspace_name(kIdA, "Same").ok());
  EXPECT_EQ(fs::last_write_time(file), old);
  ASSERT_TRUE(write_workspace_name(kIdA, "Other").ok());
  EXPECT_NE(fs::last_write_time(file), old);
}

TEST_F(WorkspacesTest, NamePathsRefuseIdsThatLeaveTheWorkspacesFolder) {
  // ".." would put workspace.json straight into the support folder, and "../x" would make a folder
  // beside the workspaces. The reader returns the given id and reports no error.
  EXPECT_FALSE(workspace_json_path("..").ok());
  EXPECT_FALSE(write_workspace_name("../x", "n").ok());
  EXPECT_EQ(read_workspace_name(".."), "..");
  EXPECT_FALSE(fs::exists(support() / "workspace.json"));
  EXPECT_FALSE(fs::exists(support() / "x"));
}

TEST_F(WorkspacesTest, KnownIdsEndWithThePreferredIdWithoutFolder) {
  make_ws(kIdA);
  write_text(prefs_file(), "{\"current_workspace\": \"" + std::string(kIdB) + "\"}");
  // B has no folder and exists only as the preference. It comes last, after the ids found on disk.
  EXPECT_EQ(known_workspace_ids(), (std::vector<std::string>{kIdA, kIdB}));
  auto sizes = measure_workspace_sizes();
  // The count is checked before the lookup because indexing a map adds a missing key with value 0,
  // which would make the next check pass regardless.
  EXPECT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[kIdB], 0u);
}

TEST_F(WorkspacesTest, DiskUsageCountsRegularFilesOnly) {
  // A missing workspaces folder gives zero, not an empty optional.
  EXPECT_EQ(workspaces_disk_usage(), std::optional<std::uint64_t>(0));
  make_ws(kIdA);
  write_text(ws(kIdA) / "a.bin", std::string(100, 'x'));
  write_text(ws(kIdA) / "sub/b.bin", std::string(23, 'y'));
  write_text(home_.path() / "big.bin", std::string(5000, 'z'));
  fs::create_symlink(home_.path() / "big.bin", ws(kIdA) / "link.bin");
  // This link leads back to the home folder that holds the workspace, so following it would count
  // big.bin and could go round in circles. Only 100 + 23 = 123 bytes are real content.
  fs::create_directory_symlink(home_.path(), ws(kIdA) / "dirlink");
  EXPECT_EQ(dir_size_bytes(ws(kIdA)), 123u);
  EXPECT_EQ(workspaces_disk_usage(), std::optional<std::uint64_t>(123));
  EXPECT_EQ(measure_workspace_sizes()[kIdA], 123u);
  EXPECT_EQ(dir_size_bytes(home_.path() / "missing"), 0u);
  // The Storage tab's figure is the same sum, whatever else the application's
  // folder holds (logs, caches): one amount, read alike everywhere.
  write_text(support() / "logs.txt", std::string(4096, 'l'));
  EXPECT_EQ(measure_disk_usage().used, 123u);
}

TEST_F(WorkspacesTest, MoveIntoWorkspaceRenamesOrReports) {
  write_text(support() / "favorites.json", "[]");
  make_ws(kIdA);
  move_into_workspace(support(), "favorites.json", ws(kIdA) / "favorites.json");
  EXPECT_TRUE(fs::exists(ws(kIdA) / "favorites.json"));
  // A source that does not exist must not produce a target.
  move_into_workspace(support(), "missing.json", ws(kIdA) / "missing.json");
  EXPECT_FALSE(fs::exists(ws(kIdA) / "missing.json"));

  write_text(support() / "ui.json", "{}");
  testsupport::DiagCapture diag;
  // The target's parent folder is missing, so the move cannot succeed. The caller gets no result
  // to check, and the diagnostic line naming the source is what reports the failure.
  move_into_workspace(support(), "ui.json", support() / "no-such-dir" / "ui.json");
  ASSERT_EQ(diag.lines().size(), 1u);
  EXPECT_EQ(diag.lines()[0].rfind("[workspace] move " + (support() / "ui.json").string(), 0), 0u);
}

}  // namespace
}  // namespace tv

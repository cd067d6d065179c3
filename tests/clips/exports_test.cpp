/*
 * Checks how a clip's exports.json is read, extended and pruned, and how export paths move between
 * an absolute form and one relative to the workspace. Appending turns a path into its relative
 * form before storing it, and deleting accepts either form, so both depend on the same conversion.
 * Resolving goes the other way and uses whichever workspace is current at the time of the call.
 * Most tests share a fixture that supplies a temporary home with a workspace, while those about
 * HOME itself or about having no workspace set up their own.
 */
#include "clips/exports.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "clips_fixture.h"

namespace tv {
namespace {

using testing_support::kClip;
using testing_support::kVideo;
using testsupport::read_text;
using testsupport::write_text;

class ExportsTest : public testing_support::WorkspaceTest {
 protected:
  fs::path exports_file() const { return clip_folder() / "exports.json"; }
  // The stored form of a path in this clip, with forward slashes and no leading slash.
  std::string rel(const std::string& file) const {
    return std::string("clips/") + kVideo + "/" + kClip + "/" + file;
  }
};

TEST_F(ExportsTest, RelativeForms) {
  const std::string ws = workspace().string();
  struct Case {
    std::string in;
    std::string out;
  };
  // A path inside the workspace loses the workspace prefix. Any other absolute path is cut at its
  // first "/clips/", which lets records from an old home still point into the current workspace.
  // Relative paths, absolute ones without "/clips/" and the empty text come back unchanged.
  const std::vector<Case> cases = {
      {ws + "/" + rel("a.mp4"), rel("a.mp4")},
      {rel("a.mp4"), rel("a.mp4")},
      {"/old/home/Library/x/clips/v/c/a.mp4", "clips/v/c/a.mp4"},
      {"/a/clips/b/clips/c.mp4", "clips/b/clips/c.mp4"},  // first occurrence
      {"relative/a.mp4", "relative/a.mp4"},
      {"/elsewhere/a.mp4", "/elsewhere/a.mp4"},
      {"", ""},
      // Inside the workspace but with "..": not trusted as inside.
      {ws + "/../x/clips/a.mp4", "clips/a.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(export_relpath(c.in), c.out);
  }
}

// This test needs a home that itself lies below a folder called "clips", so it sets HOME by hand
// instead of using the fixture.
TEST(ExportsHome, HomeFolderContainingClipsIsStrippedByComponents) {
  testsupport::TempDir outer;
  const fs::path home = outer.path() / "clips" / "me";
  fs::create_directories(home);
  const char* old = getenv("HOME");
  // The value is copied before setenv runs, because the pointer from getenv may not stay valid
  // after the environment changes.
  const std::string saved = old ? old : "";
  setenv("HOME", home.c_str(), 1);
  // The workspace must be created after HOME is switched, or it would not lie under the "clips"
  // folder.
  const std::string id = create_default_workspace();
  const fs::path ws = *workspace_dir();
  // Confirms the premise: without "/clips/" in the workspace path, the next check would prove
  // nothing.
  ASSERT_NE(ws.string().find("/clips/"), std::string::npos);
  // Cutting at the first "/clips/" would give a path starting "clips/me/", so the workspace prefix
  // has to be tried first.
  EXPECT_EQ(export_relpath((ws / "clips" / "v" / "c" / "f.mp4").string()), "clips/v/c/f.mp4");
  EXPECT_EQ(resolve_export_path("clips/v/c/f.mp4"), ws / "clips/v/c/f.mp4");
  // A null pointer means HOME was not set at all, which differs from set but empty, so it is unset
  // again.
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(ExportsTest, ResolveFollowsTheCurrentWorkspace) {
  EXPECT_EQ(resolve_export_path(rel("a.mp4")), workspace() / rel("a.mp4"));
  EXPECT_EQ(resolve_export_path("/elsewhere/a.mp4"), "/elsewhere/a.mp4");
  const std::string other = *create_workspace("Other");
  // After the switch, the same stored text resolves into the other workspace: nothing in a record
  // ties it to the one it was written in.
  ASSERT_TRUE(set_current_workspace(other).ok());
  EXPECT_EQ(resolve_export_path(rel("a.mp4")), *workspace_dir() / rel("a.mp4"));
  EXPECT_NE(*workspace_dir(), fs::path());
}

TEST(ExportsSignedOut, ResolveKeepsTheText) {
  // This home has no workspace, so there is no folder to put in front and the relative text comes
  // back as it is.
  testsupport::TempHome home;
  EXPECT_EQ(resolve_export_path("clips/v/c/a.mp4"), "clips/v/c/a.mp4");
}

TEST_F(ExportsTest, ReaderTable) {
  struct Case {
    const char* what;
    const char* text;
    bool readable;
  };
  // The reader accepts unknown keys, a higher version number and a null storage key. It refuses
  // the whole file for a missing required key, a wrong type, a format name in the wrong case, a
  // repeated key or broken JSON.
  const std::vector<Case> cases = {
      {"null key",
       R"({"version": 1, "exports": [{"format": "Square", "path": "p", "exported_at": "", "wasabi_key": null}]})",
       true},
      {"unknown keys", R"({"version": 3, "x": 1, "exports": []})", true},
      {"a language and a key of a later writer",
       R"({"version": 1, "exports": [{"format": "Square", "path": "p", "exported_at": "", "language": "es", "y": 2}]})",
       true},
      {"lower-case format",
       R"({"version": 1, "exports": [{"format": "vertical", "path": "p", "exported_at": ""}]})",
       false},
      {"missing exported_at", R"({"version": 1, "exports": [{"format": "Square", "path": "p"}]})",
       false},
      {"missing version", R"({"exports": []})", false},
      {"path a number",
       R"({"version": 1, "exports": [{"format": "Square", "path": 1, "exported_at": ""}]})", false},
      {"duplicate", R"({"version": 1, "version": 1, "exports": []})", false},
      {"truncated", R"({"version": 1, "exports": [)", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(exports_file(), c.text);
    EXPECT_EQ(read_exports_file(kVideo, kClip).has_value(), c.readable);
  }
  // A null key is read as no key, and the writer then leaves the field out, so a round trip drops
  // it instead of writing null.
  write_text(exports_file(), cases[0].text);
  auto f = read_exports_file(kVideo, kClip);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->exports[0].wasabi_key, std::nullopt);
  EXPECT_EQ(serialize_exports_file(*f), R"({
  "version": 1,
  "exports": [
    {
      "format": "Square",
      "path": "p",
      "exported_at": ""
    }
  ]
})");
}

TEST_F(ExportsTest, DeleteRemovesTheFileOnceAndItsRecords) {
  fs::create_directories(clip_folder());
  write_text(clip_folder() / "a.mp4", "video");
  write_text(clip_folder() / "b.mp4", "video");
  // The first record is given an absolute path and the third a relative one, both for a.mp4. The
  // check before the delete shows that the first was stored in relative form too.
  ASSERT_TRUE(
      append_export_record(kVideo, kClip,
                           {ExportFormat::Vertical, (clip_folder() / "a.mp4").string(), "t1", {}})
          .ok());
  ASSERT_TRUE(
      append_export_record(kVideo, kClip, {ExportFormat::Square, rel("b.mp4"), "t2", "key"}).ok());
  ASSERT_TRUE(
      append_export_record(kVideo, kClip, {ExportFormat::Vertical, rel("a.mp4"), "t3", {}}).ok());
  ASSERT_EQ(read_exports_file(kVideo, kClip)->exports[0].path, rel("a.mp4"));

  testsupport::DiagCapture diag;
  // The absolute form and the stored form name the same export.
  ASSERT_TRUE(delete_export(kVideo, kClip, (workspace() / rel("a.mp4")).string()).ok());
  // Two records name the deleted file, yet it can be removed just once. The second match must not
  // be reported as a failure.
  EXPECT_TRUE(diag.lines().empty());
  EXPECT_FALSE(fs::exists(clip_folder() / "a.mp4"));
  EXPECT_TRUE(fs::exists(clip_folder() / "b.mp4"));
  auto left = read_exports_file(kVideo, kClip);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->exports.size(), 1u);
  EXPECT_EQ(left->exports[0], (ExportRecord{ExportFormat::Square, rel("b.mp4"), "t2", "key"}));

  // A path no record names changes nothing.
  const std::string before = read_text(exports_file());
  write_text(clip_folder() / "c.mp4", "video");
  // The file exists and lies in the clip's folder, but without a record it is not treated as an
  // export.
  ASSERT_TRUE(delete_export(kVideo, kClip, rel("c.mp4")).ok());
  EXPECT_TRUE(fs::exists(clip_folder() / "c.mp4"));
  EXPECT_EQ(read_text(exports_file()), before);
}

TEST_F(ExportsTest, DeleteWithoutAFileSucceedsAndCreatesNothing) {
  ASSERT_TRUE(delete_export(kVideo, kClip, rel("a.mp4")).ok());
  EXPECT_FALSE(fs::exists(exports_file()));
}

TEST_F(ExportsTest, DeleteNeverLeavesTheWorkspace) {
  testsupport::TempDir outside;
  const fs::path victim = outside.path() / "keep.mp4";
  write_text(victim, "precious");
  // One record names an absolute path outside the workspace, and the other climbs out of it
  // through "..".
  write_text(exports_file(), R"({"version": 1, "exports": [
    {"format": "Square", "path": ")" +
                                 victim.string() + R"(", "exported_at": ""},
    {"format": "Square", "path": "clips/../../../../)" +
                                 victim.filename().string() + R"(", "exported_at": ""}]})");
  testsupport::DiagCapture diag;
  ASSERT_TRUE(delete_export(kVideo, kClip, victim.string()).ok());
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(diag.contains("[exports] refusing to delete"));
  // The refusal covers the file only: the matching record is still dropped, which leaves one of
  // the two.
  EXPECT_EQ(read_exports_file(kVideo, kClip)->exports.size(), 1u);
}

TEST_F(ExportsTest, ConcurrentAppendsLoseNothing) {
  std::vector<std::thread> threads;
  // Eight threads with ten appends apiece give 80 records. Names step by 100 per thread, f0 to f9,
  // then f100 to f109 and so on, so no two are alike.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(
            append_export_record(
                kVideo, kClip,
                {ExportFormat::Vertical, rel("f" + std::to_string(t * 100 + i) + ".mp4"), "", {}})
                .ok());
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(read_exports_file(kVideo, kClip)->exports.size(), 80u);
}

TEST_F(ExportsTest, DamagedFileIsKeptAsideBeforeANewRecordReplacesIt) {
  write_text(exports_file(), R"({"version": 1, "exports": [)");
  // The unreadable list cannot be extended, so the append starts a new one at version 1, and the
  // damaged text survives as a hidden copy beside it.
  ASSERT_TRUE(
      append_export_record(kVideo, kClip, {ExportFormat::Square, rel("a.mp4"), "", {}}).ok());
  EXPECT_EQ(testing_support::damaged_copies(exports_file()), 1);
  EXPECT_EQ(read_exports_file(kVideo, kClip)->version, 1u);
}

TEST(UtcTimestamp, FromDate) {
  // This runs before the fake tool is installed, so it checks the shape of the system's own date
  // output.
  EXPECT_TRUE(
      std::regex_match(utc_timestamp_now(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  testsupport::FakeTools tools;
  tools.add("date", {{" 2024-05-01T12:34:56Z\n", "", 0}});
  EXPECT_EQ(utc_timestamp_now(), "2024-05-01T12:34:56Z");
  // A failing exit code gives an empty timestamp even though the tool printed something.
  tools.add("date", {{"2024", "broken", 1}});
  EXPECT_EQ(utc_timestamp_now(), "");
}

}  // namespace
}  // namespace tv

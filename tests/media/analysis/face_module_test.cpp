/*
 * Checks how the face detector's shared object is found, opened and used. face_module_candidates
 * turns an optional override, an optional program folder and the build folder into an ordered list
 * of paths, and open_face_module walks such a list to the first file that exists. The opened
 * module then loads a cascade through a plain function call that reports failure as a null
 * pointer.
 */
#include "media/analysis/face_module.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(FaceModuleTest, CandidatesInTheirOrder) {
  const fs::path build = "/b/build";
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<fs::path> exe_dir;
    std::vector<fs::path> expected;
  } cases[] = {
      {"a set variable is the only place", "/x/faces.so", fs::path("/opt/tv/bin"), {"/x/faces.so"}},
      {"beside the program, then the install's lib folder, then the build's",
       std::nullopt,
       fs::path("/opt/tv/bin"),
       {"/opt/tv/bin/tessarvolde-face-cascade.so",
        "/opt/tv/lib/tessarvolde/tessarvolde-face-cascade.so",
        "/b/build/tessarvolde-face-cascade.so"}},
      {"an empty variable counts as unset",
       std::string(),
       fs::path("/opt/tv/bin"),
       {"/opt/tv/bin/tessarvolde-face-cascade.so",
        "/opt/tv/lib/tessarvolde/tessarvolde-face-cascade.so",
        "/b/build/tessarvolde-face-cascade.so"}},
      {"no program folder", std::nullopt, std::nullopt, {"/b/build/tessarvolde-face-cascade.so"}},
  };
  // The override replaces the list instead of heading it, so a wrong path there is not hidden by a
  // module found elsewhere.
  for (const auto& c : cases)
    EXPECT_EQ(face_module_candidates(c.env, c.exe_dir, build), c.expected) << c.name;
}

TEST(FaceModuleTest, AMissingOrBrokenModuleIsAnErrorNamingIt) {
  testsupport::TempDir dir;
  const fs::path absent = dir.path() / "absent.so";
  const fs::path text = dir.path() / "text.so";
  testsupport::write_text(text, "not a shared object");
  struct Case {
    std::vector<fs::path> candidates;
    // Only the start of the message: the last case ends where the reason for the failed opening
    // follows. That case also shows that absent.so is skipped without mention once text.so exists.
    std::string expected;
  } cases[] = {
      {{absent, dir.path() / "also-absent.so"},
       "face detector module not found (looked in " + absent.string() + ", " +
           (dir.path() / "also-absent.so").string() + ")"},
      {{}, "face detector module not found (looked in )"},
      {{absent, text}, "face detector module " + text.string() + " could not be opened: "},
  };
  for (const auto& c : cases) {
    auto module = open_face_module(c.candidates);
    ASSERT_FALSE(module.ok()) << c.expected;
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(module.error().message().rfind(c.expected, 0), 0u) << module.error().message();
  }
}

TEST(FaceModuleTest, TheFirstModuleThatExistsIsOpenedAndDetects) {
  testsupport::TempDir dir;
  // The absent first entry makes the search move on to the built module.
  auto module = open_face_module({dir.path() / "absent.so", TV_FACE_MODULE_PATH});
  ASSERT_TRUE(module.ok()) << module.error().chain();
  char error[256] = "unchanged";
  EXPECT_EQ(module->load((dir.path() / "absent.xml").c_str(), error, sizeof error), nullptr);
  // A file that is not a cascade is refused without an exception crossing.
  testsupport::write_text(dir.path() / "bad.xml", "<opencv_storage><cascade>nonsense");
  EXPECT_EQ(module->load((dir.path() / "bad.xml").c_str(), error, sizeof error), nullptr);
}

}  // namespace
}  // namespace tv

// The rules of the update: versions, the feed document, download addresses,
// install roots and which archives may be unpacked.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/update/install_root.h"
#include "app/update/manifest.h"
#include "app/update/self_update.h"
#include "app/update/update_check.h"
#include "app/update/version.h"
#include "app/update/zip_maker.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(UpdateRulesTest, VersionComparison) {
  struct Case {
    const char* feed;
    bool newer;
  };
  const Case cases[] = {
      {"0.10.29", false}, {"0.10.29.0", true}, {"0.11", true},       {"0.10.3", false},
      {"1.0.0", true},    {"0.10.28", false},  {"beta", true},       {"+0.+10.+30", true},
      {"0.10", false},    {"0.10.x.30", true}, {"4294967296.99", true},
      {"", false},        {"0.10.29-rc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.feed), c.newer) << c.feed;
  // A part that is not entirely a number is dropped, not cut short: "2-beta" vanishes and leaves 1
  // and 3.
  EXPECT_EQ(version_numbers("1.2-beta.3"), (std::vector<std::uint32_t>{1, 3}));
  // 4294967295 is the largest 32-bit value and is kept. One more does not fit, so that part is
  // dropped instead of wrapping to 0.
  EXPECT_EQ(version_numbers("4294967295.4294967296"), (std::vector<std::uint32_t>{4294967295u}));
}

// Unknown keys and surrounding white space are accepted. A missing key, a repeated key, a value
// that is not a string, trailing text or a top-level array makes the whole document invalid, so no
// half-filled manifest comes back. The padding in the last case alone is kMaxFeedBytes long, so
// that document is over the limit although its JSON is well formed.
TEST(UpdateRulesTest, FeedDocument) {
  const Manifest m{"0.10.30", "https://x/y.zip"};
  struct Case {
    std::string text;
    std::optional<Manifest> expected;
  };
  const Case cases[] = {
      {R"({"version":"0.10.30","download_url":"https://x/y.zip"})", m},
      {" \n{\"version\":\"0.10.30\",\"download_url\":\"https://x/y.zip\",\"notes\":[1]}\n ", m},
      {R"({"version":"0.10.30"})", std::nullopt},
      {R"({"version":"0.10.30","download_url":"a","download_url":"b"})", std::nullopt},
      {R"({"version":0.1030,"download_url":"https://x/y.zip"})", std::nullopt},
      {R"({"version":"0.10.30","download_url":null})", std::nullopt},
      {R"({"version":"0.10.30","download_url":"https://x/y.zip"} trailing)", std::nullopt},
      {R"(["0.10.30"])", std::nullopt},
      {"", std::nullopt},
      {R"({"version":"0.10.30","download_url":"https://x/y.zip","pad":")" +
           std::string(kMaxFeedBytes, 'a') + "\"}",
       std::nullopt},
  };
  // The failure text is cut to 80 characters, or the padded case would print the whole oversized
  // document.
  for (const auto& c : cases) EXPECT_EQ(parse_manifest(c.text), c.expected) << c.text.substr(0, 80);
}

TEST(UpdateRulesTest, DownloadAddresses) {
  const char* old = std::getenv("TESSARVOLDE_BACKEND_URL");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:8787", 1);
  struct Case {
    const char* url;
    bool allowed;
  };
  // Any https host passes, with the scheme in either case. Plain http passes only for the host and
  // port of the configured backend, so 8787 is allowed and 8788 is not. User info, blanks and a
  // leading dash are refused.
  const Case cases[] = {
      {"https://releases.example/Tessarvolde-linux.zip", true},
      {"HTTPS://releases.example/a.zip", true},
      {"http://127.0.0.1:8787/releases/a.zip", true},
      {"http://127.0.0.1:8788/releases/a.zip", false},
      {"http://releases.example/a.zip", false},
      {"file:///etc/passwd", false},
      {"ftp://host/a.zip", false},
      {"https://user@host/a.zip", false},
      {"https://host/a b.zip", false},
      {"-o/tmp/x", false},
      {"", false},
  };
  // EXPECT, unlike ASSERT, lets the test go on after a mismatch, so the environment is restored
  // below.
  for (const auto& c : cases) EXPECT_EQ(update_download_allowed(c.url), c.allowed) << c.url;
  if (old) ::setenv("TESSARVOLDE_BACKEND_URL", saved.c_str(), 1);
  else ::unsetenv("TESSARVOLDE_BACKEND_URL");
}

TEST(UpdateRulesTest, InstallRootIsTheNearestMarkedAncestor) {
  testsupport::TempDir dir;
  const fs::path outer = dir.path() / "outer";
  const fs::path inner = outer / "nested install";
  testsupport::write_text(outer / kInstallMarker, "");
  testsupport::write_text(inner / kInstallMarker, "");
  fs::create_directories(dir.path() / "plain/bin");
  fs::create_directories(inner / "share/tessarvolde/install-root-dir");
  // Both folders are marked here, so the search has to stop at the inner one. The executable
  // itself need not exist.
  EXPECT_EQ(install_root_of(inner / "bin/tessarvolde"), inner);
  EXPECT_EQ(install_root_of(outer / "bin/tessarvolde"), outer);
  EXPECT_EQ(install_root_of(dir.path() / "plain/bin/tessarvolde"), std::nullopt);
  // A folder where the marker file belongs does not count.
  fs::remove(inner / kInstallMarker);
  fs::create_directory(inner / kInstallMarker);
  // With the inner marker now a directory, the search passes over it and goes on up to the outer
  // install.
  EXPECT_EQ(install_root_of(inner / "bin/tessarvolde"), outer);
  EXPECT_TRUE(install_is_user_writable(outer));
  // The test binary runs from the build tree, which is no install.
  EXPECT_EQ(current_app_bundle(), std::nullopt);
  EXPECT_FALSE(runs_from_user_install());
}

TEST(UpdateRulesTest, ArchivesThatMustNotBeUnpacked) {
  using update_test::ZipEntry;
  testsupport::TempDir dir;
  struct Case {
    std::vector<ZipEntry> entries;
    std::optional<std::string> refusal;
  };
  // The type bits in the mode decide what an entry is, and ZipEntry defaults to a regular file.
  // ".." is refused only as a whole path component, so "a..b" passes, and a backslash separates
  // components just like a slash. A link is refused even when its own name stays inside the
  // archive.
  const Case cases[] = {
      {{{"Tessarvolde.app/bin/tessarvolde", "x", S_IFREG | 0755}}, std::nullopt},
      {{{"Tessarvolde.app/bin/", "", S_IFDIR | 0755}, {"Tessarvolde.app/a..b", "x"}}, std::nullopt},
      {{{"../evil", "x"}}, "archive entry leads outside the archive: ../evil"},
      {{{"Tessarvolde.app/../../evil", "x"}}, "archive entry leads outside the archive: Tessarvolde.app/../../evil"},
      {{{"/etc/evil", "x"}}, "archive entry leads outside the archive: /etc/evil"},
      {{{"Tessarvolde.app\\..\\evil", "x"}}, "archive entry leads outside the archive: Tessarvolde.app\\..\\evil"},
      {{{"Tessarvolde.app/bin", "/etc", S_IFLNK | 0777}}, "archive holds a symbolic link: Tessarvolde.app/bin"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path zip = dir.path() / ("a" + std::to_string(n++) + ".zip");
    // This must be an ASSERT: a zip that was never written would be reported as "not a ZIP
    // archive" and hide the real cause.
    ASSERT_TRUE(update_test::make_zip(zip, c.entries));
    EXPECT_EQ(archive_refusal(zip), c.refusal) << c.entries[0].name;
  }
  testsupport::write_text(dir.path() / "not.zip", "<html>not found</html>");
  EXPECT_EQ(archive_refusal(dir.path() / "not.zip"), "not a ZIP archive");
  EXPECT_EQ(archive_refusal(dir.path() / "missing.zip"), "not a ZIP archive");
}

TEST(UpdateRulesTest, StaleWorkFoldersOfThisUserGo) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "tessarvolde-update-abc123/unpacked");
  fs::create_directories(tmp.path() / "tessarvolde-other");
  testsupport::TempDir elsewhere;
  // The link carries the matching prefix but points to a folder outside, so following it would
  // delete foreign files. Both the link and its target must stay.
  fs::create_directory_symlink(elsewhere.path(), tmp.path() / "tessarvolde-update-link");
  remove_stale_update_folders(tmp.path());
  EXPECT_FALSE(fs::exists(tmp.path() / "tessarvolde-update-abc123"));
  EXPECT_TRUE(fs::exists(tmp.path() / "tessarvolde-other"));
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "tessarvolde-update-link"));
  EXPECT_TRUE(fs::exists(elsewhere.path()));
}

}  // namespace
}  // namespace tv

// ensure_yt_dlp with real curl against the local backend: what counts as
// present, the download into `dependencies`, a rejected download, and two
// first calls at once.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/backend/local_backend_fixture.h"
#include "app/tools.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAsset = "/releases/yt-dlp_linux";
constexpr const char* kBody = "#!/bin/sh\necho downloaded\n";

class YtDlpDownloadTest : public ::testing::Test {
 protected:
  YtDlpDownloadTest() { ::unsetenv("TESSARVOLDE_YT_DLP"); }
  ~YtDlpDownloadTest() override { ::unsetenv("TESSARVOLDE_YT_DLP"); }

  void serve(int delay_ms = 0) {
    backend_.script("GET", kAsset, {.status = 200, .body = kBody, .delay_ms = delay_ms,
                                    .times = 10, .content_type = "application/octet-stream"});
  }
  std::string asset_url() const { return backend_.url() + kAsset; }
  fs::path deps() const { return *dependencies_dir(); }
  std::size_t downloads() { return backend_.requests_to(kAsset).size(); }

  testsupport::TempHome home_;
  testsupport::FakeTools path_tools_;
  backend_test::LocalBackend backend_;
};

TEST_F(YtDlpDownloadTest, OnlyAnExistingPathCountsAsPresent) {
  serve();
  // A variable naming an existing file is used as it is.
  const fs::path own = home_.path() / "my yt-dlp";
  testsupport::write_text(own, "");
  ::setenv("TESSARVOLDE_YT_DLP", own.c_str(), 1);
  auto found = ensure_yt_dlp_from(asset_url());
  ASSERT_TRUE(found.ok()) << found.error().chain();
  EXPECT_EQ(*found, own);
  EXPECT_EQ(downloads(), 0u);

  // A yt-dlp on the search path, or one in the working directory, is not
  // ours: the download goes into `dependencies`.
  ::unsetenv("TESSARVOLDE_YT_DLP");
  path_tools_.add("yt-dlp");
  testsupport::TempDir cwd;
  testsupport::write_text(cwd.path() / "yt-dlp", "");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(cwd.path());
  found = ensure_yt_dlp_from(asset_url());
  fs::current_path(old_cwd);
  ASSERT_TRUE(found.ok()) << found.error().chain();
  EXPECT_EQ(*found, deps() / "yt-dlp");
  EXPECT_EQ(testsupport::read_text(*found), kBody);
  struct stat st {};
  ASSERT_EQ(::stat(found->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_FALSE(fs::exists(deps() / "yt-dlp.partial"));
  EXPECT_EQ(downloads(), 1u);

  // The next call finds that copy; so does one whose variable names a
  // missing file.
  EXPECT_EQ(*ensure_yt_dlp_from(asset_url()), deps() / "yt-dlp");
  ::setenv("TESSARVOLDE_YT_DLP", (home_.path() / "gone").c_str(), 1);
  EXPECT_EQ(*ensure_yt_dlp_from(asset_url()), deps() / "yt-dlp");
  EXPECT_EQ(downloads(), 1u);
}

TEST_F(YtDlpDownloadTest, RejectedDownloadLeavesNothing) {
  auto found = download_yt_dlp(backend_.url() + "/releases/missing");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message(), "curl failed with status 22");  // curl -f on a 404
  EXPECT_FALSE(fs::exists(deps() / "yt-dlp.partial"));
  EXPECT_FALSE(fs::exists(deps() / "yt-dlp"));
}

TEST_F(YtDlpDownloadTest, AFailedDownloadFallsBackToTheSearchPathsCopy) {
  // Offline, the system's package still imports links.
  path_tools_.add("yt-dlp");
  testsupport::DiagCapture diag;
  auto found = ensure_yt_dlp_from(backend_.url() + "/releases/missing");
  ASSERT_TRUE(found.ok()) << found.error().chain();
  EXPECT_EQ(*found, path_tools_.path_of("yt-dlp"));
  EXPECT_TRUE(diag.contains("[yt-dlp] download failed (curl failed with status 22); using "));
  EXPECT_FALSE(fs::exists(deps() / "yt-dlp.partial"));
}

TEST_F(YtDlpDownloadTest, WithoutHomeThereIsNoDependenciesFolder) {
  const std::string home = std::getenv("HOME");
  ::unsetenv("HOME");
  auto found = download_yt_dlp(asset_url());
  ::setenv("HOME", home.c_str(), 1);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message(), "no app-support dependencies dir");
}

TEST_F(YtDlpDownloadTest, TwoFirstCallsDownloadOnce) {
  serve(/*delay_ms=*/300);  // the first download is still running when the second call comes
  base::Result<fs::path> a = base::Error("not run"), b = base::Error("not run");
  std::thread first([&] { a = ensure_yt_dlp_from(asset_url()); });
  std::thread second([&] { b = ensure_yt_dlp_from(asset_url()); });
  first.join();
  second.join();
  ASSERT_TRUE(a.ok()) << a.error().chain();
  ASSERT_TRUE(b.ok()) << b.error().chain();
  EXPECT_EQ(*a, deps() / "yt-dlp");
  EXPECT_EQ(*b, *a);
  EXPECT_EQ(testsupport::read_text(*a), kBody);
  EXPECT_EQ(downloads(), 1u);
}

}  // namespace
}  // namespace tv

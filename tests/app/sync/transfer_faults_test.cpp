// Transfers the local backend breaks on purpose: cut after some bytes, or
// hanging. Nothing partial may be stored on either side.

#include "app/sync/transfers.h"

#include <thread>

#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::Json;
using sync_test::kWs;
namespace fs = std::filesystem;

class TransferFaultTest : public sync_test::SyncFixture {
 protected:
  void fault(const std::string& method, const std::string& action, std::uint64_t after) {
    backend_.control("POST", "/_control/transfer-fault",
                     Json{{"method", method}, {"action", action}, {"after_bytes", after}});
  }
  UploadJob upload_job(const std::string& relpath) {
    Json up = call("/api/workspaces/sync/presign",
                   {{"workspace_uuid", kWs},
                    {"files", {{{"relpath", relpath}, {"size", fs::file_size(file(relpath))},
                                {"content_type", "video/mp4"}}}}});
    UploadJob job{relpath, file(relpath), up["uploads"][0]["url"], {}};
    for (auto it = up["uploads"][0]["headers"].begin(); it != up["uploads"][0]["headers"].end(); ++it)
      job.headers[it.key()] = it.value();
    return job;
  }
  std::string download_url(const std::string& relpath) {
    Json got = call("/api/workspaces/sync/presign-get", {{"workspace_uuid", kWs}, {"relpaths", {relpath}}});
    return got["downloads"].empty() ? std::string() : got["downloads"][0]["url"].get<std::string>();
  }
  void expect_no_temporaries() {
    for (const auto& e : fs::recursive_directory_iterator(folder_))
      EXPECT_FALSE(is_download_temporary(e.path().filename().string())) << e.path();
  }
};

TEST_F(TransferFaultTest, CutOrStalledTransfersLeaveNothingPartial) {
  set_sync_transfer_limits({.connect = std::chrono::seconds(2),
                            .low_speed_bytes = 1024,
                            .low_speed_window = std::chrono::seconds(1)});
  const std::string body(1 << 20, 'v');
  write("v.mp4", body);
  for (const char* action : {"cut", "stall"}) {
    fault("PUT", action, 64 * 1024);
    auto put = curl_put_upload(upload_job("v.mp4"));
    ASSERT_FALSE(put.ok()) << action;
    EXPECT_TRUE(put.error().message().starts_with("curl PUT failed: ")) << put.error().chain();
    EXPECT_TRUE(download_url("v.mp4").empty()) << action << ": a partial upload became the object";
    backend_.reset();  // releases the stalled request
  }

  ASSERT_TRUE(curl_put_upload(upload_job("v.mp4")).ok());
  const std::string url = download_url("v.mp4");
  for (const char* action : {"cut", "stall"}) {
    fault("GET", action, 64 * 1024);
    auto get = curl_download_file(url, file("copy/v.mp4"));
    ASSERT_FALSE(get.ok()) << action;
    EXPECT_TRUE(get.error().message().starts_with("curl GET failed: ")) << get.error().chain();
    EXPECT_FALSE(fs::exists(file("copy/v.mp4"))) << action;
    expect_no_temporaries();
    backend_.reset();
  }
  ASSERT_TRUE(curl_download_file(url, file("copy/v.mp4")).ok());
  EXPECT_EQ(testsupport::read_text(file("copy/v.mp4")), body);
}

// Storage that is down refuses an empty file as it does any other; a fault
// set for later in a body passes an empty upload by and waits for the next.
TEST_F(TransferFaultTest, AnEmptyUploadMeetsOnlyACutAtTheFirstByte) {
  write("empty.json", "");
  write("v.mp4", std::string(1 << 20, 'v'));
  fault("PUT", "cut", 0);
  EXPECT_FALSE(curl_put_upload(upload_job("empty.json")).ok()) << "an empty file went up during an outage";
  EXPECT_TRUE(download_url("empty.json").empty());

  fault("PUT", "cut", 64 * 1024);
  EXPECT_TRUE(curl_put_upload(upload_job("empty.json")).ok());
  EXPECT_FALSE(curl_put_upload(upload_job("v.mp4")).ok()) << "the empty file spent the fault";
}

// Leftovers of another run go whenever they are looked for, even while a
// download of this run is under way; that download's own temporary stays.
TEST_F(TransferFaultTest, OnlyTemporariesOfOtherRunsAreRemoved) {
  write("v.mp4", std::string(1 << 20, 'v'));
  ASSERT_TRUE(curl_put_upload(upload_job("v.mp4")).ok());
  const std::string url = download_url("v.mp4");
  write("old/.w.mp4.1a2b3c4d.tessarvolde-tmp", "torn");
  fault("GET", "stall", 64 * 1024);
  base::Status got = base::ok_status();
  std::thread downloading([&] { got = curl_download_file(url, file("w.mp4")); });
  auto own_temporary = [&] {
    for (const auto& e : fs::directory_iterator(folder_)) {
      const std::string name = e.path().filename().string();
      if (is_download_temporary(name) && name.starts_with(".w.mp4.")) return true;
    }
    return false;
  };
  EXPECT_TRUE(sync_test::wait_until(own_temporary));
  EXPECT_EQ(remove_download_temporaries(folder_), 1u);
  EXPECT_TRUE(own_temporary());
  backend_.reset();  // the stalled transfer breaks off
  downloading.join();
  EXPECT_FALSE(got.ok());
  expect_no_temporaries();
}

}  // namespace
}  // namespace tv

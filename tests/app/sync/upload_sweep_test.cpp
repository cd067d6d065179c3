// The upload pass against the local backend, with real curl transfers.

#include "app/sync/upload_sweep.h"

#include <algorithm>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/sync/own_reports.h"
#include "app/sync/pending_cloud_ops.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/sync_status.h"
#include "app/sync/tombstones.h"
#include "app/sync/transfers.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::Json;
using sync_test::kWs;
using sync_test::wait_until;
namespace fs = std::filesystem;

class UploadSweepTest : public sync_test::SyncFixture {
 protected:
  base::Result<SweepOutcome> sweep() { return upload_sweep(kWs, folder_); }
  std::size_t puts() {
    std::size_t n = 0;
    for (const auto& r : backend_.requests())
      if (r.method == "PUT") ++n;
    return n;
  }
};

TEST_F(UploadSweepTest, ChangedFilesGoUpInBatchesOfAHundredAndAreRecorded) {
  for (int i = 0; i < 250; ++i) write("notes/n" + std::to_string(i) + ".json", "{}");
  auto first = sweep();
  ASSERT_TRUE(first.ok()) << first.error().chain();
  EXPECT_TRUE(first->complete);

  std::vector<std::size_t> presigned;
  for (const auto& r : backend_.requests_to("/api/workspaces/sync/presign"))
    presigned.push_back(base::json::parse(r.body).value()["files"].size());
  EXPECT_EQ(presigned, (std::vector<std::size_t>{100, 100, 50}));
  EXPECT_EQ(backend_.requests_to("/api/sync/upsert").size(), 3u);
  EXPECT_EQ(puts(), 250u);
  EXPECT_EQ(rows().size(), 250u);
  const SyncState state = load_sync_state(kWs);
  ASSERT_EQ(state.files.size(), 250u);
  EXPECT_EQ(state.files.at("notes/n7.json").fingerprint, *fingerprint_of(file("notes/n7.json")));
  // Each entry holds its row's stamp, from the report's reply.
  EXPECT_EQ(state.files.at("notes/n7.json").updated_at_ms,
            rows()["notes/n7.json"]["updated_at_ms"].get<std::int64_t>());
  EXPECT_EQ(ACTIVE_TRANSFERS.load(), 0);
  EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Idle);

  // Nothing changed: no request at all.
  backend_.reset();
  ASSERT_TRUE(sweep().ok());
  EXPECT_TRUE(backend_.requests().empty());
}

// The upsert reply is optional: anything but a well-formed list of stamps
// gives none, and an unsafe relpath never gets one.
TEST(UpsertReply, GivesStampsOnlyWhenWellFormed) {
  const std::pair<const char*, RowStamps> cases[] = {
      {R"({"ok":true,"rows":[{"relpath":"a.json","updated_at_ms":5}]})", {{"a.json", 5}}},
      {R"({"ok":true})", {}},
      {"", {}},
      {"not json", {}},
      {R"({"rows":{"a.json":5}})", {}},
      {R"({"rows":[{"relpath":"a.json"}]})", {}},
      {R"({"rows":[{"relpath":"a.json","updated_at_ms":"5"}]})", {}},
      {R"({"rows":[],"rows":[{"relpath":"a.json","updated_at_ms":5}]})", {}},
      {R"({"rows":[{"relpath":"/etc/x","updated_at_ms":5},{"relpath":"b.json","updated_at_ms":6}]})",
       {{"b.json", 6}}},
  };
  for (const auto& [body, stamps] : cases) EXPECT_EQ(parse_upsert_reply(body), stamps) << body;
}

TEST_F(UploadSweepTest, HeldVideosWaitAndHiddenFilesNeverGo) {
  const std::string video = "0b7e4f1c-2a3d-4e5f-8a9b-0c1d2e3f4a5b";
  write("original-videos/" + video + "/info.json", R"({"title":"Park walk"})");
  write("original-videos/" + video + "/" + video + ".mp4", "video");
  write("clips/" + video + "/c/clip.json", "{}");
  write("clips/.DS_Store", "x");
  write("original-videos/a.mp4.part", "x");
  write("images/a.png", "png");
  bool importing = true;
  set_import_running_check([&](const fs::path& f) { return importing && f.filename() == video; });
  ASSERT_TRUE(sweep().ok());
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_TRUE(diag_.contains("holding uploads for still-importing video(s): {\"" + video + "\"}"));
  EXPECT_EQ(SYNC_STATUS.files_total.load(), 4u);
  // The status names what it waits for, by the video's title.
  EXPECT_EQ(sync_status_snapshot().waiting_for, "Park walk");

  importing = false;
  ASSERT_TRUE(sweep().ok());
  EXPECT_EQ(rows().size(), 4u);
  EXPECT_EQ(sync_status_snapshot().waiting_for, "");
  set_import_running_check({});
}

// A backend that refuses the session (401 after the refresh too) stops the
// uploads: the status says so and stays so through passes that send
// nothing, never "Idle", until a call is answered again.
TEST_F(UploadSweepTest, ARefusedSessionShowsUntilACallIsAnsweredAgain) {
  write("a.json", "{}");
  const std::string revoked = R"({"error":"device revoked"})";
  backend_.script("POST", "/api/workspaces/sync/presign", {.status = 401, .body = revoked, .times = 2});
  ASSERT_FALSE(sweep().ok());
  auto shown = sync_status_snapshot();
  EXPECT_TRUE(shown.session_expired);
  EXPECT_EQ(shown.phase, SyncPhase::Offline);
  set_sync_message("sync failed: presign 401: device revoked");  // as the worker does
  EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Offline);

  ASSERT_TRUE(sweep().ok());  // answered: the file goes up
  shown = sync_status_snapshot();
  EXPECT_FALSE(shown.session_expired);
  EXPECT_EQ(shown.phase, SyncPhase::Idle);
}

// An import copies the video before it writes info.json: from the first
// byte the folder waits, and goes once the record says the import is done.
TEST_F(UploadSweepTest, AVideoStillCopyingWaitsForItsRecord) {
  const std::string video = "1c8f5a2d-3b4e-4f60-9a1b-2c3d4e5f6a7b";
  write("original-videos/" + video + "/" + video + ".mp4", "the first bytes");
  write("clips/" + video + "/c/clip.json", "{}");
  set_import_running_check([](const fs::path&) { return false; });
  ASSERT_TRUE(sweep().ok());
  EXPECT_EQ(puts(), 0u);
  EXPECT_TRUE(diag_.contains("holding uploads for still-importing video(s): {\"" + video + "\"}"));

  write("original-videos/" + video + "/info.json", "{}");
  ASSERT_TRUE(sweep().ok());
  EXPECT_EQ(rows().size(), 3u);
  set_import_running_check({});
}

TEST_F(UploadSweepTest, PresignedHeadersAreFilteredAndMissingAddressesRetried) {
  write("a.json", "{\"a\":1}");
  write("b.json", "{\"b\":2}");
  // A real address for a.json, with headers that must and must not pass.
  Json real = call(
      "/api/workspaces/sync/presign",
      {{"workspace_uuid", kWs},
       {"files", {{{"relpath", "a.json"}, {"size", 7}, {"content_type", "application/json"}}}}});
  Json upload = real["uploads"][0];
  upload["headers"]["content-LENGTH"] = "1";
  upload["headers"]["TRANSFER-ENCODING"] = "chunked";
  upload["headers"]["x-amz-acl"] = "private";
  upload["headers"]["bad name"] = "v";
  backend_.script("POST", "/api/workspaces/sync/presign",
                  {.status = 200, .body = Json{{"uploads", {upload}}}.dump()});
  auto first = sweep();
  ASSERT_TRUE(first.ok()) << first.error().chain();
  EXPECT_FALSE(first->complete);
  EXPECT_TRUE(diag_.contains("[sync] server returned no presign for b.json"));
  bool seen = false;
  for (const auto& r : backend_.requests()) {
    if (r.method != "PUT") continue;
    seen = true;
    EXPECT_EQ(r.header("x-amz-acl"), "private");
    EXPECT_EQ(r.header("Content-Length"), "7");
    EXPECT_EQ(r.header("Transfer-Encoding"), std::nullopt);
    EXPECT_EQ(r.header("bad name"), std::nullopt);
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(load_sync_state(kWs).files.count("b.json"), 0u);
  ASSERT_TRUE(sweep().ok());
  EXPECT_EQ(load_sync_state(kWs).files.count("b.json"), 1u);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(UploadSweepTest, RefusedStorageAndBadRepliesLeaveFilesForTheNextPass) {
  write("a.json", "{}");
  Json real = call(
      "/api/workspaces/sync/presign",
      {{"workspace_uuid", kWs},
       {"files", {{{"relpath", "a.json"}, {"size", 2}, {"content_type", "application/json"}}}}});
  Json forged = real;
  forged["uploads"][0]["url"] = real["uploads"][0]["url"].get<std::string>() + "0";
  backend_.script("POST", "/api/workspaces/sync/presign", {.status = 200, .body = forged.dump()});
  const std::uint64_t bytes_before = SYNC_STATUS.bytes_done.load();
  auto refused = sweep();
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(refused->complete);
  EXPECT_TRUE(diag_.contains("[sync] upload failed for a.json: curl PUT failed: "));
  EXPECT_LE(SYNC_STATUS.bytes_done.load(), bytes_before);
  EXPECT_TRUE(load_sync_state(kWs).files.empty());
  EXPECT_TRUE(backend_.requests_to("/api/sync/upsert").empty());

  const struct {
    int status;
    std::string body;
    std::string error;
  } failures[] = {
      {500, "boom", "presign 500: boom"},
      {200, "{}", "parse presign response"},
      {200, R"({"uploads":[],"uploads":[]})", "parse presign response"},
  };
  for (const auto& f : failures) {
    backend_.script("POST", "/api/workspaces/sync/presign", {.status = f.status, .body = f.body});
    auto failed = sweep();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), f.error);
    EXPECT_EQ(ACTIVE_TRANSFERS.load(), 0);
    // A pass that failed is no longer uploading: the sidebar's dot stops.
    EXPECT_NE(sync_status_snapshot().phase, SyncPhase::Uploading) << f.error;
  }
  ASSERT_TRUE(sweep().ok());
  EXPECT_EQ(load_sync_state(kWs).files.size(), 1u);
}

// A file sent whose row is not reported yet has no row in the cloud's
// listing. Counted as in the cloud, a log-out right then ("Sync first" sees
// nothing left) deleted it for good: it counts while its report is on its
// way and while a refused one waits to be sent again.
TEST_F(UploadSweepTest, AFileSentButNotYetReportedStillCountsAsNotInTheCloud) {
  write("a.json", "{}");
  EXPECT_EQ(files_not_in_cloud(), 1u);
  backend_.script("POST", "/api/sync/upsert", {.status = 400, .body = "refused"});
  ASSERT_TRUE(sweep().ok());
  ASSERT_EQ(load_sync_state(kWs).files.size(), 1u);  // sent, its report refused
  EXPECT_EQ(files_not_in_cloud(), 1u);
  retry_pending_cloud_ops();
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(files_not_in_cloud(), 0u);
  {
    const OwnReportsInFlight on_its_way(kWs, {"a.json"});
    EXPECT_EQ(files_not_in_cloud(), 1u);
  }
  EXPECT_EQ(files_not_in_cloud(), 0u);
}

// The backend answers all along while the storage refuses the files: the
// status says so, with the files waiting, through passes that find nothing
// to do, until the files go up.
TEST_F(UploadSweepTest, AStorageThatRefusesShowsInTheStatusUntilTheFilesGoUp) {
  write("a.json", "{}");
  write("b.json", "{}");
  write("c.json", "{}");
  ASSERT_TRUE(sweep().ok());
  write("a.json", "{\"a\":1}");
  write("b.json", "{\"b\":1}");
  SYNC_STATUS.last_synced.store(0);
  backend_.control("POST", "/_control/transfer-fault",
                   Json{{"method", "PUT"}, {"action", "cut"}, {"after_bytes", 0}, {"times", 2}});
  auto refused = sweep();
  ASSERT_TRUE(refused.ok()) << refused.error().chain();
  EXPECT_FALSE(refused->complete);
  auto shown = sync_status_snapshot();
  EXPECT_EQ(shown.phase, SyncPhase::Offline);
  EXPECT_TRUE(shown.message.starts_with("sync failed: 2 files waiting: curl PUT failed: "))
      << shown.message;
  EXPECT_EQ(shown.last_synced, 0u);

  // Neither another workspace's pass with nothing to send nor a pull clears it.
  const std::string other = "7d1e3b9f-2c4a-4e8b-9f10-3a5b7c9d1e2f";
  fs::create_directories(folder_.parent_path() / other);
  ASSERT_TRUE(upload_sweep(other, folder_.parent_path() / other).ok());
  finish_sync_pass();
  set_sync_message("sync pull failed: x");
  shown = sync_status_snapshot();
  EXPECT_EQ(shown.phase, SyncPhase::Offline);
  EXPECT_EQ(shown.last_synced, 0u);

  ASSERT_TRUE(sweep().ok());
  shown = sync_status_snapshot();
  EXPECT_EQ(shown.phase, SyncPhase::Idle);
  EXPECT_EQ(shown.message, "");
  EXPECT_GT(shown.last_synced, 0u);
  EXPECT_EQ(load_sync_state(kWs).files.at("a.json").fingerprint, *fingerprint_of(file("a.json")));
}

// The backend answers but cannot sign the uploads, its storage gone: as
// with a storage that refuses, the files wait, counted, until a pass
// sends them.
TEST_F(UploadSweepTest, AStorageTheBackendCannotReachShowsUntilTheFilesGoUp) {
  write("a.json", "{}");
  write("b.json", "{}");
  SYNC_STATUS.last_synced.store(0);
  const std::string unavailable = R"({"error":"object storage unavailable"})";
  backend_.script("POST", "/api/workspaces/sync/presign", {.status = 503, .body = unavailable});
  ASSERT_FALSE(sweep().ok());
  auto shown = sync_status_snapshot();
  EXPECT_EQ(shown.phase, SyncPhase::Offline);
  EXPECT_EQ(shown.message, "sync failed: 2 files waiting: presign 503: object storage unavailable");
  EXPECT_EQ(shown.last_synced, 0u);

  // Refused for another reason, nothing is said to wait on the storage.
  note_uploads_through(kWs);
  backend_.script("POST", "/api/workspaces/sync/presign", {.status = 400, .body = "no"});
  ASSERT_FALSE(sweep().ok());
  EXPECT_FALSE(uploads_failing());

  ASSERT_TRUE(sweep().ok());
  shown = sync_status_snapshot();
  EXPECT_EQ(shown.phase, SyncPhase::Idle);
  EXPECT_EQ(shown.message, "");
  EXPECT_GT(shown.last_synced, 0u);
}

TEST_F(UploadSweepTest, HostileAddressesAreDroppedOrRefused) {
  write("a.json", "{}");
  const fs::path outside = home_.path() / "outside";
  // An unsafe relpath never becomes a job; a file:// address never runs.
  Json reply = {{"uploads",
                 {{{"relpath", "../../outside"}, {"url", "http://127.0.0.1:1/x"}},
                  {{"relpath", "a.json"}, {"url", "file://" + outside.string()}}}}};
  backend_.script("POST", "/api/workspaces/sync/presign", {.status = 200, .body = reply.dump()});
  auto result = sweep();
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->complete);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(diag_.contains("ignoring upload address with an unsafe relpath"));
  EXPECT_TRUE(load_sync_state(kWs).files.empty());
}

// Waits until the backend has started receiving a PUT.
bool put_started(backend_test::LocalBackend& backend) {
  return wait_until([&] {
    for (const auto& r : backend.requests())
      if (r.method == "PUT") return true;
    return false;
  });
}

TEST_F(UploadSweepTest, AFileChangedOrTombstonedWhileGoingUpIsNotRecorded) {
  // About five seconds at the upload rate: time to change it meanwhile, even
  // on a loaded machine.
  const std::string big(8 << 20, 'v');
  const struct {
    const char* name;
    std::function<void()> meanwhile;
  } cases[] = {
      // Appended, not rewritten: a rewrite empties the file for a moment, and a
      // reader that meets that moment fails the transfer instead.
      {"edited", [&] { std::ofstream(file("clips/v.mp4"), std::ios::app) << "more"; }},
      {"tombstoned", [&] { add_tombstone("clips/v.mp4"); }},
      {"removed", [&] { fs::remove(file("clips/v.mp4")); }},
  };
  for (const auto& c : cases) {
    write("clips/v.mp4", big);
    backend_.reset();
    const auto failures = [&] {
      const auto lines = diag_.lines();
      return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("upload failed for clips/v.mp4") != std::string::npos;
      });
    };
    const auto failures_before = failures();
    std::optional<base::Result<SweepOutcome>> result;
    std::thread pass([&] { result = sweep(); });
    ASSERT_TRUE(put_started(backend_)) << c.name;
    c.meanwhile();
    pass.join();
    ASSERT_TRUE(result && result->ok()) << c.name;
    EXPECT_EQ(load_sync_state(kWs).files.count("clips/v.mp4"), 0u) << c.name;
    EXPECT_TRUE(backend_.requests_to("/api/sync/upsert").empty()) << c.name;
    // The transfer itself went through: only the check afterwards held it back.
    EXPECT_EQ(failures(), failures_before) << c.name;
  }
}

// A listener that accepts connections into its backlog and never reads.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(UploadSweepTest, StalledTransfersEndAtTheSpeedFloor) {
  set_sync_transfer_limits({.connect = std::chrono::seconds(2),
                            .low_speed_bytes = 1024,
                            .low_speed_window = std::chrono::seconds(1)});
  SilentServer silent;
  write("v.mp4", std::string(8 << 20, 'v'));
  auto put = curl_put_upload({"v.mp4", file("v.mp4"), silent.url(), {}});
  ASSERT_FALSE(put.ok());
  EXPECT_TRUE(put.error().message().starts_with("curl PUT failed: ")) << put.error().chain();
  auto get = curl_download_file(silent.url(), file("w.mp4"));
  ASSERT_FALSE(get.ok());
  EXPECT_TRUE(get.error().message().starts_with("curl GET failed: ")) << get.error().chain();
  EXPECT_FALSE(fs::exists(file("w.mp4")));
  for (const auto& e : fs::directory_iterator(folder_))
    EXPECT_FALSE(is_download_temporary(e.path().filename().string())) << e.path();
}

TEST_F(UploadSweepTest, DownloadsRefuseOtherSchemesAndKeepLocalEdits) {
  write("secret.txt", "secret");
  auto other = curl_download_file("file://" + file("secret.txt").string(), file("copy.txt"));
  ASSERT_FALSE(other.ok());
  EXPECT_FALSE(fs::exists(file("copy.txt")));

  write("a.json", "{\"v\":1}");
  ASSERT_TRUE(sweep().ok());
  auto addresses = call("/api/workspaces/sync/presign-get",
                        {{"workspace_uuid", kWs}, {"relpaths", {"a.json"}}})["downloads"];
  write("a.json", "{\"v\":2}");
  auto kept = curl_download_file(addresses[0]["url"], file("a.json"),
                                 [](const fs::path&) { return false; });
  ASSERT_FALSE(kept.ok());
  EXPECT_EQ(testsupport::read_text(file("a.json")), "{\"v\":2}");
  ASSERT_TRUE(curl_download_file(addresses[0]["url"], file("b/c.json")).ok());
  EXPECT_EQ(testsupport::read_text(file("b/c.json")), "{\"v\":1}");

  write("x/.y.json.1a2b3c4d.tessarvolde-tmp", "torn");
  write("x/.hidden", "mine");
  EXPECT_EQ(remove_download_temporaries(folder_), 1u);
  EXPECT_TRUE(fs::exists(file("x/.hidden")));
}

}  // namespace
}  // namespace tv

#pragma once
// A signed-in home beside a local backend, with one workspace folder, for
// the sync steps that talk to the cloud.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "app/sync/sync_curl.h"
#include "app/sync/sync_status.h"
#include "app/workspaces.h"
#include "base/process.h"
#include "support/testsupport.h"

namespace sync_test {

namespace fs = std::filesystem;
using Json = base::json::Json;

inline constexpr const char* kWs = "5b0c2a8e-7d41-4f3a-9e62-1c8d3f7a2b90";

// Polls `done` every 10 ms for at most 60 s.
inline bool wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class SyncFixture : public ::testing::Test {
 protected:
  // `registered`: kWs is a cloud workspace of the account from the start,
  // as the sync worker makes it before its first upload (the backend takes
  // files only for a workspace its account registered). Tests of what the
  // cloud's list holds start without it.
  explicit SyncFixture(bool registered = true) {
    backend_test::sign_in_this_device(backend_);
    folder_ = *tv::app_support_dir() / "workspaces" / kWs;
    fs::create_directories(folder_);
    if (!registered) return;
    call("/api/workspaces/register", {{"workspace_uuid", kWs}, {"name", "Synced"}});
    backend_.reset();  // the tests' request logs start after it
  }
  // The status is process-wide: the next test starts from a clean one.
  ~SyncFixture() override {
    tv::set_sync_transfer_limits({});
    tv::SYNC_STATUS.reset();
  }

  fs::path file(const std::string& relpath) const { return folder_ / relpath; }
  void write(const std::string& relpath, const std::string& text) {
    testsupport::write_text(file(relpath), text);
  }

  // Calls a backend route as this device; fails the test unless it is 2xx.
  Json call(const std::string& path, const Json& body) {
    auto resp = tv::api_request_with_refresh("POST", backend_.url() + path, *tv::load_session(),
                                             base::json::to_compact(body));
    if (!resp.ok() || resp->status / 100 != 2) {
      ADD_FAILURE() << path << ": " << (resp.ok() ? resp->body : resp.error().chain());
      return Json();
    }
    return base::json::parse(resp->body).value_or(Json());
  }
  // Another machine's upload: the object holding `content`, then its row,
  // which claims `row_size` (the content's size unless given).
  void remote_put(const std::string& relpath, const std::string& content,
                  std::optional<std::uint64_t> row_size = std::nullopt,
                  const std::string& workspace = kWs) {
    const std::string type = tv::content_type_for(relpath);
    Json up = call("/api/workspaces/sync/presign",
                   {{"workspace_uuid", workspace},
                    {"files", {{{"relpath", relpath}, {"size", content.size()}, {"content_type", type}}}}});
    const fs::path body = home_.path() / "remote-body";
    testsupport::write_text(body, content);
    base::RunOptions put;
    put.argv = {"curl", "-sS", "--fail", "-o", "/dev/null", "-H", "Content-Type: " + type,
                "-T", body.string(), up["uploads"][0]["url"]};
    auto run = base::run(put);
    ASSERT_TRUE(run.ok() && run->success()) << (run.ok() ? run->err : run.error().chain());
    call("/api/sync/upsert",
         {{"workspace_uuid", workspace},
          {"files", {{{"relpath", relpath}, {"size", row_size.value_or(content.size())}}}}});
  }
  // The rows the backend holds for the workspace, by relpath.
  std::map<std::string, Json> rows() {
    std::map<std::string, Json> out;
    const Json reply = call("/api/sync/rows", {{"workspace_uuid", kWs}});
    for (const auto& r : reply["rows"]) out[r["relpath"]] = r;
    return out;
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  testsupport::DiagCapture diag_;
  fs::path folder_;
};

}  // namespace sync_test

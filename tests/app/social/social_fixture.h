#pragma once
// A signed-in home beside a local backend with one current workspace, for
// the social calls: places the workspace's accounts, drafts and settings,
// scripts replies, and reads back the requests as the backend saw them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "base/error.h"
#include "support/testsupport.h"

namespace social_test {

namespace fs = std::filesystem;
using Json = base::json::Json;

inline constexpr const char* kEmail = "ana@example.com";
inline constexpr const char* kWs = "5b0c2a8e-7d41-4f3a-9e62-1c8d3f7a2b90";

// What a call came to: "ok", or its error's own message.
inline std::string outcome(const base::Status& status) {
  return status.ok() ? "ok" : status.error().message();
}
template <class T>
std::string outcome(const base::Result<T>& result) {
  return result.ok() ? "ok" : result.error().message();
}

// One reply scripted for an endpoint and what the caller makes of it.
struct StatusRow {
  int status;
  std::string body;
  std::string expected;
};

class SocialFixture : public ::testing::Test {
 protected:
  SocialFixture() {
    backend_test::sign_in_this_device(backend_, kEmail);
    EXPECT_TRUE(tv::set_current_workspace(kWs).ok());
    session_ = *tv::load_session();
  }

  // Replaces the given lists of the workspace on the backend
  // (x_accounts, zernio_accounts, drafts, repost_settings).
  void seed(Json lists) {
    lists["email"] = kEmail;
    lists["workspace_uuid"] = kWs;
    backend_.control("POST", "/_control/social", lists);
  }
  // The workspace's lists, with what was posted, scheduled and published.
  Json social() {
    return backend_.control("GET", std::string("/_control/social?email=ana%40example.com") +
                                       "&workspace_uuid=" + kWs);
  }

  // Scripts each row in turn for `method` and `path` (twice, so that a 401
  // stays one after the refresh and retry) and checks what `call` says.
  void expect_rows(const std::string& method, const std::string& path,
                   const std::vector<StatusRow>& rows, const std::function<std::string()>& call) {
    for (const auto& row : rows) {
      backend_.reset();
      backend_.script(method, path, {.status = row.status, .body = row.body, .times = 2});
      EXPECT_EQ(call(), row.expected) << method << " " << path << " " << row.status << " "
                                      << row.body.substr(0, 60);
    }
    backend_.reset();
  }

  // The body of the last request to `path`; fails the test when there is none.
  Json last_body(const std::string& path) {
    auto seen = backend_.requests_to(path);
    if (seen.empty()) {
      ADD_FAILURE() << "no request to " << path;
      return Json();
    }
    return base::json::parse(seen.back().body).value_or(Json());
  }
  std::string last_raw_body(const std::string& path) {
    auto seen = backend_.requests_to(path);
    if (seen.empty()) {
      ADD_FAILURE() << "no request to " << path;
      return {};
    }
    return seen.back().body;
  }

  fs::path workspace_folder() const { return *tv::workspace_dir(); }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  tv::Session session_;
};

}  // namespace social_test

// team_client
//
// The program's own client code as a team member's machine runs it against a
// team backend (TESSARVOLDE_BACKEND_URL, trusting TESSARVOLDE_CA_FILE and
// whatever else the environment names): reads a sign-in claim code and a
// workspace id from standard input, one a line (a code is a secret, never
// an argument), claims the device, lists the workspace's rows, and holds
// its realtime connection open until it is stopped. Says each step on
// standard output ("signed in as ...", "rows N"); the realtime session's own
// lines ("[sync-rt] join reply: ok", the changes it applies) go to standard
// error. Exit 1 with the failure on standard output.

#include <cstdio>
#include <iostream>
#include <string>

#include "app/backend/claim.h"
#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "app/sync/realtime_session.h"
#include "app/workspaces.h"

namespace {

int failed(const std::string& step, const base::Error& error) {
  std::printf("%s failed: %s\n", step.c_str(), error.chain().c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main() {
  std::string code, workspace;
  if (!std::getline(std::cin, code) || !std::getline(std::cin, workspace)) {
    std::puts("expected a claim code and a workspace id on standard input");
    return 1;
  }
  auto session = tv::claim_device(code);
  if (!session.ok()) return failed("claim", session.error());
  if (auto saved = tv::save_session(*session); !saved.ok()) return failed("save session", saved.error());
  std::printf("signed in as %s\n", session->email.value_or("").c_str());
  if (auto set = tv::set_current_workspace(workspace); !set.ok()) return failed("workspace", set.error());
  auto rows = tv::fetch_sync_rows(workspace);
  if (!rows.ok()) return failed("rows", rows.error());
  std::printf("rows %zu\n", rows->size());
  std::fflush(stdout);
  if (auto ended = tv::run_realtime_session(workspace); !ended.ok()) return failed("realtime", ended.error());
  std::puts("realtime session ended");
  return 0;
}

#pragma once
// The one way sync starts a curl transfer: fixed, harmless options in the
// process list; the address and headers in a config read on descriptor 3;
// only http and https allowed, for the first address and every redirect (a
// presigned or realtime address is untrusted: a file:// one would write
// anywhere); bounded connection time and a floor on the speed, so a stalled
// transfer ends instead of holding its worker or the pull flag for good.
// Running children are known, so signing out can end them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace tv {

struct SyncTransferLimits {
  std::chrono::milliseconds connect{15'000};
  // A transfer slower than this many bytes per second for `low_speed_window`
  // is given up.
  std::uint64_t low_speed_bytes = 1024;
  std::chrono::seconds low_speed_window{60};
};

// Settable (tests shorten them); read at the start of each transfer.
void set_sync_transfer_limits(const SyncTransferLimits& limits);
SyncTransferLimits sync_transfer_limits();

struct SyncCurlRequest {
  // Options that may show in the process list ("-T", "-", "-o", path, ...).
  std::vector<std::string> options;
  // "Name: value" lines, kept out of the process list with the address.
  std::vector<std::string> headers;
  std::string url;
};

// The full argv and the config text; exposed for tests.
struct SyncCurlCommand {
  std::vector<std::string> argv;
  std::string config;
};
base::Result<SyncCurlCommand> build_sync_curl_command(const SyncCurlRequest& request);

struct SyncCurlResult {
  base::RunResult run;
  std::string stderr_text;  // trimmed, invalid UTF-8 replaced
};

// Runs one transfer to its end. With `feed`, curl's standard input is a pipe
// that `feed` writes (it gets the descriptor) before it is closed; else it is
// /dev/null. A feed that fails kills curl. Error "sync stopped" once signing out has begun, else
// the start error.
base::Result<SyncCurlResult> run_sync_curl(const SyncCurlRequest& request,
                                           const std::function<base::Status(int fd)>& feed = {});

// SIGKILL to every running sync transfer (signing out).
void kill_sync_curl_children();

}  // namespace tv

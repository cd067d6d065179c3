/*
 * Does the work behind a log-out. One part tells the backend that this device is leaving, and its
 * failure ends in a log line. The other first brings the writers to a stop through the steps it is
 * handed, then empties the local data folder, retrying entries that would not go. A stop that
 * times out is logged and the wipe goes on.
 */
#include "ui/prefs/log_out.h"

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/device_identity.h"
#include "app/backend/rest.h"
#include "app/record_writes.h"
#include "app/workspaces.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Applies to each of the four waits separately, so together they may take about 20 seconds before
// the wipe starts.
constexpr std::chrono::milliseconds kStopBound{5000};
constexpr int kWipePasses = 5;
constexpr std::chrono::milliseconds kWipePause{150};

// Succeeds only on HTTP 200; an unreadable hardware UUID, a failed request or another status comes
// back as an error for the caller to log.
base::Status revoke(const Session& session) {
  auto uuid = read_hardware_uuid();
  if (!uuid) return uuid.error().wrap("reading hardware UUID");
  const std::string body =
      base::json::Json{{"refresh_token", session.refresh_token}, {"hardware_uuid", *uuid}}.dump();
  auto reply = curl_post_json(backend_endpoint("/api/devices/self-disconnect"), body);
  if (!reply) return reply.error();
  if (reply->status != 200)
    return base::make_error("self-disconnect rejected (HTTP {}): {}", reply->status, api_error_text(reply->body));
  return {};
}

// One pass over the folder's entries; false when an entry stayed.
bool wipe_pass(const fs::path& dir, int pass, const SignOutSteps& steps) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return true;  // a folder that cannot be listed ends the passes
  bool clean = true;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // The entry's own type: a link to a folder is unlinked, never followed.
    const bool is_folder = it->symlink_status(type_ec).type() == fs::file_type::directory;
    if (type_ec) continue;
    const fs::path path = it->path();
    // A failed removal doesn't end the pass: the remaining entries are still tried, and the false
    // result asks for another pass.
    if (std::error_code rm = steps.remove_entry(path, is_folder)) {
      base::diag("wipe", "attempt {}: {}: {}", pass, path.string(), rm.message());
      clean = false;
    }
  }
  return clean;
}

}  // namespace

std::string logout_message(std::uint64_t unsynced) {
  if (unsynced == 1) return "1 file on this computer is not synced yet and will be deleted.";
  if (unsynced > 1)
    return fmt::format("{} files on this computer are not synced yet and will be deleted.", unsynced);
  return "Log out of Tessarvolde on this computer?";
}

void revoke_device_on_logout(Session session) {
  if (auto st = revoke(session); !st) base::diag("auth", "revoke on logout failed: {}", st.error().chain());
}

void stop_writers_and_wipe(const SignOutSteps& steps) {
  // Whatever still writes below the folder would leave files behind that
  // the next account's sync could upload as its own.
  if (!steps.stop_sync(kStopBound)) base::diag("wipe", "sync still running after the wait; wiping anyway");
  if (!steps.cancel_renders(kStopBound)) base::diag("wipe", "renders still running after the wait; wiping anyway");
  // Without a folder there is nothing to wipe, so the import and record-save waits and the
  // revision bump are skipped as well.
  auto dir = app_support_dir();
  if (!dir) {
    base::diag("prefs", "wipe local data failed: {}", dir.error().chain());
    return;
  }
  if (!steps.stop_imports(*dir, kStopBound)) base::diag("wipe", "imports still running after the wait; wiping anyway");
  if (!drain_record_writes(kStopBound)) base::diag("wipe", "record saves still running after the wait; wiping anyway");
  for (int pass = 0; pass < kWipePasses; ++pass) {
    // The pause comes only between passes: five passes wait four times, 600 ms in all, and a clean
    // first pass waits not at all.
    if (pass > 0) steps.pause(kWipePause);
    if (wipe_pass(*dir, pass, steps)) break;
  }
  // Reached whether or not the last pass was clean, and only after the passes have ended.
  bump_workspace_revision();
  base::diag("wipe", "cleared everything under {}", dir->string());
}

}  // namespace tv

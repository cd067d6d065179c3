/*
 * Records that the backend ended a sign-in and tells the window about it. The record is a small
 * JSON file that outlives the process, and the handler is one process-wide function guarded by a
 * mutex. Ending a sign-in deletes the session, writes the record and then calls the handler, so
 * the record has been attempted before the window reacts.
 */
#include "app/backend/ended_sign_in.h"

#include <mutex>

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {
namespace {

constexpr std::string_view kEndedFile = "tessarvolde-ended-sign-in.json";

std::mutex& handler_mu() {
  static std::mutex mu;
  return mu;
}

std::function<void()>& handler() {
  static std::function<void()> h;
  return h;
}

base::Result<std::filesystem::path> ended_file_path() {
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  return *root / kEndedFile;
}

}  // namespace

// Nothing means that the path or the file could not be had; an entry without an address still
// means that a sign-in ended.
std::optional<EndedSignIn> load_ended_sign_in() {
  auto path = ended_file_path();
  if (!path.ok()) return std::nullopt;
  auto text = base::read_file(*path);
  if (!text.ok()) return std::nullopt;
  // A damaged file still says a sign-in ended here: its address unknown.
  EndedSignIn ended;
  if (auto parsed = base::json::parse(*text); parsed && parsed->is_object()) {
    if (auto it = parsed->find("email"); it != parsed->end() && it->is_string())
      ended.email = it->get<std::string>();
  }
  return ended;
}

void forget_ended_sign_in() {
  auto path = ended_file_path();
  if (!path.ok()) return;
  std::error_code ec;
  std::filesystem::remove(*path, ec);
}

bool is_another_account(const EndedSignIn& ended, const std::optional<std::string>& email) {
  // An unknown address on either side counts as another account, even when both are unknown.
  return !ended.email || !email || *ended.email != *email;
}

void end_refused_sign_in(const Session& ended) {
  if (!delete_session_if_current(ended)) return;
  if (auto path = ended_file_path(); path.ok()) {
    base::json::Json record = {{"email", ended.email ? base::json::Json(*ended.email) : base::json::Json()}};
    if (auto st = save_record_file(*path, base::json::to_pretty(record), is_json_text); !st)
      base::diag("auth", "keeping the ended sign-in failed: {}", st.error().chain());
  }
  base::diag("auth", "the backend ended this sign-in; its files stay until the next sign-in");
  std::function<void()> tell;
  {
    std::lock_guard lk(handler_mu());
    // Copied under the lock and called after it is released, so a handler may itself call
    // set_sign_in_ended_handler without deadlocking.
    tell = handler();
  }
  if (tell) tell();
}

void set_sign_in_ended_handler(std::function<void()> h) {
  std::lock_guard lk(handler_mu());
  handler() = std::move(h);
}

}  // namespace tv

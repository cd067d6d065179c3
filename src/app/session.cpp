/*
 * Keeps the signed-in session as a JSON file and decides who may replace or delete it. Loading
 * turns every failure into "no session", while saving goes through the record-file writer. The
 * conditional save and both deletes hold one mutex across their read and their change, so none of
 * them acts on a file another has just altered.
 */
#include "app/session.h"

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/fs.h"

#include <mutex>

namespace tv {

namespace {
constexpr std::string_view kSessionFile = "tessarvolde-session.json";
// The file holds bearer tokens: only the owner may read it, from the first byte.
constexpr mode_t kSessionMode = 0600;

// Orders a refresh's check-then-save against the sign-out's delete.
std::mutex& session_file_mu() {
  static std::mutex mu;
  return mu;
}
}  // namespace

void read_json(const base::json::Obj& o, Session& s) {
  o.req("device_token", s.device_token);
  o.req("refresh_token", s.refresh_token);
  o.opt("email", s.email);
  o.opt("device_token_expires_at", s.device_token_expires_at);
  o.opt("refresh_token_expires_at", s.refresh_token_expires_at);
}

void write_json(base::json::Writer& w, const Session& s) {
  w.begin_object()
      .field("device_token", s.device_token)
      .field("refresh_token", s.refresh_token)
      .field("email", s.email)
      .field("device_token_expires_at", s.device_token_expires_at)
      .field("refresh_token_expires_at", s.refresh_token_expires_at)
      .end_object();
}

base::Result<std::filesystem::path> session_file_path() {
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  return *root / kSessionFile;
}

// The expiry times are not looked at here: a session past them still loads.
std::optional<Session> load_session() {
  auto path = session_file_path();
  if (!path.ok()) return std::nullopt;
  auto text = base::read_file(*path);
  if (!text.ok()) return std::nullopt;
  auto session = base::json::read_record<Session>(*text);
  if (!session.ok()) return std::nullopt;
  return std::move(session).value();
}

// Takes no lock, because save_refreshed_session calls it with the mutex held and a std::mutex must
// not be locked twice by one thread.
base::Status save_session(const Session& session) {
  auto path = session_file_path();
  if (!path.ok()) return path.error();
  return save_record_file(
      *path, base::json::to_pretty(session),
      [](std::string_view stored) { return base::json::read_record<Session>(stored).ok(); },
      kSessionMode);
}

base::Result<bool> save_refreshed_session(const Session& stale, const Session& fresh) {
  std::lock_guard lk(session_file_mu());
  auto on_disk = load_session();
  // The refresh token identifies the session. If the refresh began with token A and a new sign-in
  // has since stored B, the two differ and B stays.
  if (!on_disk || on_disk->refresh_token != stale.refresh_token) return false;
  if (auto saved = save_session(fresh); !saved) return saved.error();
  return true;
}

base::Status delete_session_file() {
  std::lock_guard lk(session_file_mu());
  auto path = session_file_path();
  if (!path.ok()) return path.error();
  std::error_code ec;
  // `remove` leaves `ec` clear when the file does not exist, so signing out twice succeeds.
  std::filesystem::remove(*path, ec);
  if (ec) return base::make_error("remove {}: {}", path->string(), ec.message());
  return {};
}

bool delete_session_if_current(const Session& ended) {
  std::lock_guard lk(session_file_mu());
  auto on_disk = load_session();
  if (!on_disk || on_disk->refresh_token != ended.refresh_token) return false;
  auto path = session_file_path();
  std::error_code ec;
  // Here a file that is already gone counts as false: true means that this call deleted it.
  return path.ok() && std::filesystem::remove(*path, ec) && !ec;
}

}  // namespace tv

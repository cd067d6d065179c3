#pragma once
// The signed-in device's tokens between runs. The program is signed in exactly
// when `load_session` returns a Session.

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace tv {

struct Session {
  std::string device_token;
  std::string refresh_token;
  std::optional<std::string> email;
  std::optional<std::string> device_token_expires_at;
  std::optional<std::string> refresh_token_expires_at;

  bool operator==(const Session&) const = default;
};

void read_json(const base::json::Obj& o, Session& s);
void write_json(base::json::Writer& w, const Session& s);

// "tessarvolde-session.json" in the application-support folder.
base::Result<std::filesystem::path> session_file_path();

// Nothing when signed out or the file is missing or damaged. Prints nothing.
std::optional<Session> load_session();

// Written atomically with mode 0600 from the first byte.
// Errors: those of the application-support folder; "write {path}".
base::Status save_session(const Session& session);

// Saves a refreshed session only while the file still holds the refresh
// token of `stale`, the session the refresh started from. A refresh that
// ends after a sign-out (the file gone) or a new sign-in (other tokens)
// saves nothing and gives false: it must not sign anybody back in.
base::Result<bool> save_refreshed_session(const Session& stale, const Session& fresh);

// Deletes the session file; a missing file is no error. Never interleaves
// with save_refreshed_session.
base::Status delete_session_file();

// Deletes the session file only while it holds the refresh token of
// `ended`: a sign-in the backend refused must not take a newer one with it.
// False when the file held another session, none, or could not be removed.
bool delete_session_if_current(const Session& ended);

}  // namespace tv

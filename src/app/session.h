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

}  // namespace tv

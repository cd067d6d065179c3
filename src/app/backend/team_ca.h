#pragma once
// The certificate authority a team's backend is signed by, named by the user
// with TESSARVOLDE_CA_FILE (or in the backend settings file). Every connection to the backend and its object
// engine (REST calls, transfers, the realtime socket, the update feed) trusts
// it beside the system's own authorities, whatever CURL_CA_BUNDLE,
// SSL_CERT_FILE or SSL_CERT_DIR the environment holds: those also steer
// programs that have nothing to do with the team, and one of them pointing
// at the system's bundle used to hide the team's authority from curl.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// The file TESSARVOLDE_CA_FILE names, in the environment or else in the
// backend settings file (backend_settings.h); nothing when neither names one.
std::optional<std::filesystem::path> team_ca_file();

// Why the team CA file cannot be used ("TESSARVOLDE_CA_FILE names FILE,
// which cannot be read: ..."), or nothing (none named, or one holding a
// certificate). Checked at start, so that a wrong path is not first met as
// a failed sign-in.
std::optional<std::string> team_ca_problem();

// What a curl run that ended in `curl_exit` with `curl_stderr` says when
// the backend's certificate was not trusted (exit 60) or the team CA file
// could not be used (77): one sentence that names TESSARVOLDE_CA_FILE, in
// place of curl's paragraph about certificates. Nothing for other ends.
std::optional<std::string> certificate_trust_message(int curl_exit, std::string_view curl_stderr);

// The system's own authorities as OpenSSL was built to find them, read
// without the environment's overrides: a file and a folder, each only when
// it exists.
struct SystemAuthorities {
  std::optional<std::filesystem::path> file;
  std::optional<std::filesystem::path> dir;
};
SystemAuthorities system_authorities();

// curl's options for the team's authority and the system's: "cacert" and
// "capath" with their values, in that order. Empty without a team CA, which
// leaves curl's own choice (CURL_CA_BUNDLE included) as it was.
std::vector<std::pair<std::string, std::string>> team_ca_curl_options();

// The same as command-line arguments ("--cacert", FILE, "--capath", DIR).
std::vector<std::string> team_ca_curl_args();

}  // namespace tv

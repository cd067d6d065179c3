#pragma once
// The certificate authority a team's backend is signed by, named by the user
// with TESSARVOLDE_CA_FILE. Every connection to the backend and its object
// engine (REST calls, transfers, the realtime socket, the update feed) trusts
// it beside the system's own authorities, whatever CURL_CA_BUNDLE,
// SSL_CERT_FILE or SSL_CERT_DIR the environment holds: those also steer
// programs that have nothing to do with the team, and one of them pointing
// at the system's bundle used to hide the team's authority from curl.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tv {

// The file TESSARVOLDE_CA_FILE names; nothing when it is unset or empty.
std::optional<std::filesystem::path> team_ca_file();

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

#include "app/backend/team_ca.h"

#include <openssl/x509.h>

#include <cstdlib>
#include <system_error>

namespace tv {

namespace fs = std::filesystem;

std::optional<fs::path> team_ca_file() {
  const char* named = std::getenv("TESSARVOLDE_CA_FILE");
  if (!named || !*named) return std::nullopt;
  return fs::path(named);
}

SystemAuthorities system_authorities() {
  SystemAuthorities found;
  std::error_code ec;
  if (const char* file = X509_get_default_cert_file(); file && fs::is_regular_file(file, ec))
    found.file = file;
  if (const char* dir = X509_get_default_cert_dir(); dir && fs::is_directory(dir, ec))
    found.dir = dir;
  return found;
}

std::vector<std::pair<std::string, std::string>> team_ca_curl_options() {
  auto team = team_ca_file();
  if (!team) return {};
  // curl takes one file: the team's. The system's authorities come by their
  // hashed folder, which curl reads beside it.
  std::vector<std::pair<std::string, std::string>> options = {{"cacert", team->string()}};
  if (auto dir = system_authorities().dir) options.emplace_back("capath", dir->string());
  return options;
}

std::vector<std::string> team_ca_curl_args() {
  std::vector<std::string> args;
  for (auto& [name, value] : team_ca_curl_options()) {
    args.push_back("--" + name);
    args.push_back(std::move(value));
  }
  return args;
}

}  // namespace tv

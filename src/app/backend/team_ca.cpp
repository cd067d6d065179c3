/*
 * Finds the team's CA file, checks that it is usable, and supplies it to curl as options. named_ca
 * makes the choice of file for all of this, and runs again on each call instead of keeping a
 * result here. After a failed curl run, certificate_trust_message uses the same lookup to explain
 * exits 60 and 77 in terms of the setting the user can change.
 */
#include "app/backend/team_ca.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <system_error>

#include "app/backend/backend_settings.h"
#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

struct NamedCa {
  fs::path file;
  bool from_settings_file = false;
};

std::optional<NamedCa> named_ca() {
  // The environment wins over the settings file. A variable that is set but empty counts as unset,
  // so the settings file is still asked.
  if (const char* named = std::getenv(std::string(kCaFileEnv).c_str()); named && *named)
    return NamedCa{fs::path(named)};
  if (auto file = read_backend_settings().ca_file) return NamedCa{*file, true};
  return std::nullopt;
}

// Whether the file holds at least one PEM certificate.
bool holds_certificate(const std::string& text) {
  // The BIO reads straight from `text` without copying it, so the string must stay alive and
  // unchanged until the BIO is freed.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                BIO_free);
  if (!bio) return false;
  X509* first = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
  // A failed PEM read leaves an entry in OpenSSL's per-thread error queue, where a later,
  // unrelated OpenSSL call could take it for its own failure.
  ERR_clear_error();
  if (!first) return false;
  X509_free(first);
  return true;
}

}  // namespace

std::optional<fs::path> team_ca_file() {
  auto named = named_ca();
  if (!named) return std::nullopt;
  return named->file;
}

std::optional<std::string> team_ca_problem() {
  auto named = named_ca();
  if (!named) return std::nullopt;
  const std::string where =
      named->from_settings_file ? fmt::format(" (in {})", kBackendSettingsFile) : std::string();
  // A CA bundle of a few hundred certificates is well under this.
  auto text = base::read_file(named->file, 4 << 20);
  if (!text.ok())
    return fmt::format("TESSARVOLDE_CA_FILE{} names {}, which cannot be read: {}", where, named->file.string(),
                       text.error().causes().empty() ? text.error().message() : text.error().causes().front());
  if (!holds_certificate(*text))
    return fmt::format("TESSARVOLDE_CA_FILE{} names {}, which holds no PEM certificate", where,
                       named->file.string());
  return std::nullopt;
}

std::optional<std::string> certificate_trust_message(int curl_exit, std::string_view curl_stderr) {
  constexpr int kPeerNotTrusted = 60;  // CURLE_PEER_FAILED_VERIFICATION
  constexpr int kCaFileUnusable = 77;  // CURLE_SSL_CACERT_BADFILE
  if (curl_exit != kPeerNotTrusted && curl_exit != kCaFileUnusable) return std::nullopt;
  // curl's first line, without its "curl: (60) ".
  std::string_view said = curl_stderr.substr(0, curl_stderr.find('\n'));
  if (auto code_end = said.find(") "); said.starts_with("curl: (") && code_end != std::string_view::npos)
    said.remove_prefix(code_end + 2);
  said = base::text::trim(said);
  const auto team = team_ca_file();
  if (curl_exit == kCaFileUnusable) {
    // Our own check goes first because it can say what is wrong with the file. curl's words are
    // quoted only when the file can be read and holds a certificate, or when none is named.
    if (auto problem = team_ca_problem()) return *problem;
    return fmt::format("TESSARVOLDE_CA_FILE names {}, which curl cannot use ({})",
                       team ? team->string() : std::string("no file"), said);
  }
  if (!team)
    return fmt::format("The backend's certificate is not trusted ({}). For a team's backend, name the team's "
                       "CA file in TESSARVOLDE_CA_FILE or in {}.",
                       said, kBackendSettingsFile);
  return fmt::format("The backend's certificate is not trusted by the CA in TESSARVOLDE_CA_FILE ({}): {}.",
                     team->string(), said);
}

SystemAuthorities system_authorities() {
  SystemAuthorities found;
  // With an error code passed in, a path that is missing or cannot be examined gives false instead
  // of an exception, and the member stays empty.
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
  // The loop keeps the returned vector alive until it ends, and the vector belongs to nobody else,
  // so its values can be moved out. A pair "cacert", FILE becomes the two arguments "--cacert" and
  // FILE.
  for (auto& [name, value] : team_ca_curl_options()) {
    args.push_back("--" + name);
    args.push_back(std::move(value));
  }
  return args;
}

}  // namespace tv

#include "serving/tls_files.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <filesystem>
#include <memory>

#include <fmt/format.h>

namespace localbackend {
namespace {

// Whether the file can be read, or why not.
std::optional<std::string> unreadable(const char* option, const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return fmt::format("{} {}: {}", option, file, std::strerror(errno));
  std::fclose(f);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return fmt::format("{} {}: not a regular file", option, file);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> tls_files_refusal(const std::string& cert, const std::string& key) {
  if (auto why = unreadable("--tls-cert", cert)) return why;
  if (auto why = unreadable("--tls-key", key)) return why;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) return "TLS could not be set up";
  std::optional<std::string> why;
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), cert.c_str()) != 1)
    why = fmt::format("--tls-cert {}: not a PEM certificate", cert);
  else if (SSL_CTX_use_PrivateKey_file(ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
    why = fmt::format("--tls-key {}: not a PEM private key, or not the key of --tls-cert {}", key, cert);
  else if (SSL_CTX_check_private_key(ctx.get()) != 1)
    why = fmt::format("--tls-key {} is not the key of --tls-cert {}", key, cert);
  ERR_clear_error();
  return why;
}

}  // namespace localbackend

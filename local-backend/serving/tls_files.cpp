/*
 * Checks a TLS certificate and key with OpenSSL and words what is wrong as one line, or gives
 * nothing. One check is about the pair: both files are opened plainly first, then loaded into a
 * throwaway server context. The other is about the certificate alone: whether it covers the host
 * that clients use and, if not, which names it does carry. Neither keeps state between calls.
 */
#include "serving/tls_files.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace localbackend {
namespace {

// Whether the file can be read, or why not.
std::optional<std::string> unreadable(const char* option, const std::string& file) {
  // Opening comes first because errno then gives the system's own reason; a directory can open for
  // reading on some systems, hence the regular-file test after it.
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return fmt::format("{} {}: {}", option, file, std::strerror(errno));
  std::fclose(f);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return fmt::format("{} {}: not a regular file", option, file);
  return std::nullopt;
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Gives an empty pointer both when the file cannot be opened and when it holds no PEM certificate;
// only the first certificate in the file is read.
X509Ptr read_certificate(const std::string& file) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file.c_str(), "r"), BIO_free);
  if (!bio) return {nullptr, X509_free};
  return {PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free};
}

std::string asn1_text(const ASN1_STRING* value) {
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                     static_cast<std::size_t>(ASN1_STRING_length(value)));
}

// Four bytes print as dotted IPv4; longer values print as hex groups of two bytes without
// shortening, so ::1 reads 0:0:0:0:0:0:0:1.
std::string ip_text(const ASN1_OCTET_STRING* value) {
  const unsigned char* b = ASN1_STRING_get0_data(value);
  const int n = ASN1_STRING_length(value);
  if (n == 4) return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
  std::string out;
  for (int i = 0; i + 1 < n; i += 2) out += fmt::format("{}{:x}", i ? ":" : "", (b[i] << 8) | b[i + 1]);
  return out;
}

// The names a client may check the certificate against: its alternative
// names, else the common name of its subject.
std::vector<std::string> certificate_names(X509* cert) {
  std::vector<std::string> names;
  auto* alt = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; alt && i < sk_GENERAL_NAME_num(alt); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(alt, i);
    if (name->type == GEN_DNS) names.push_back(asn1_text(name->d.dNSName));
    if (name->type == GEN_IPADD) names.push_back(ip_text(name->d.iPAddress));
  }
  if (alt) GENERAL_NAMES_free(alt);
  // The common name counts only when no DNS or IP name was found above.
  if (!names.empty()) return names;
  X509_NAME* subject = X509_get_subject_name(cert);
  const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (at >= 0) names.push_back(asn1_text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at))));
  return names;
}

}  // namespace

std::optional<std::string> certificate_host_refusal(const std::string& cert, const std::string& host) {
  X509Ptr certificate = read_certificate(cert);
  if (!certificate) return fmt::format("--tls-cert {}: not a PEM certificate", cert);
  // As clients check it: an address against the IP names, a name against
  // the DNS names (wildcards included); without alternative names, the
  // common name as it stands.
  const auto names = certificate_names(certificate.get());
  // The OpenSSL checks return 1 for a match and zero or a negative value otherwise, for instance
  // when `host` is not an address at all, so each is compared with 1.
  const bool named = X509_check_ip_asc(certificate.get(), host.c_str(), 0) == 1 ||
                     X509_check_host(certificate.get(), host.c_str(), host.size(), 0, nullptr) == 1 ||
                     std::find(names.begin(), names.end(), host) != names.end();
  // Failed checks can leave entries in this thread's OpenSSL error queue, where a later TLS call
  // could take them for its own.
  ERR_clear_error();
  if (named) return std::nullopt;
  return fmt::format("--tls-cert {} names {}, not {}, the address clients reach the backend by "
                     "(--public-url, else --listen)",
                     cert, names.empty() ? std::string("no host") : fmt::format("{}", fmt::join(names, ", ")),
                     host);
}

std::optional<std::string> tls_files_refusal(const std::string& cert, const std::string& key) {
  if (auto why = unreadable("--tls-cert", cert)) return why;
  if (auto why = unreadable("--tls-key", key)) return why;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) return "TLS could not be set up";
  std::optional<std::string> why;
  // The certificate goes in before the key: OpenSSL then compares the key with it while loading,
  // which is why that failure's message names both causes.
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

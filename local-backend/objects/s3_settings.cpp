/*
 * Turns the `--objects` value and an environment lookup into the settings an S3 store is opened
 * with. The bucket is checked first, then the endpoint, the region and the key file, and the first
 * one found wrong ends the work with its error. No engine is contacted here, so settings that pass
 * may still be refused when the store opens. The environment comes in as a function, so a caller
 * can supply values of its own.
 */
#include "objects/s3_settings.h"

#include <algorithm>
#include <cstdlib>

#include "base/fs.h"

namespace localbackend {
namespace {

constexpr std::string_view kDefaultRegion = "us-east-1";

// S3's rule for bucket names that work with path-style addresses.
bool is_bucket_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 63) return false;
  if (!std::isalnum(static_cast<unsigned char>(name.front())) ||
      !std::isalnum(static_cast<unsigned char>(name.back())))
    return false;
  // The test of the two ends lets capitals through; this one covers the ends too and refuses them,
  // so "Audio" fails here and "audio" passes.
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

// "scheme://host[:port]" with the scheme's own port left out, as clients
// send the Host header the signature covers.
std::optional<std::string> endpoint_of(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  std::string_view scheme;
  if (text.starts_with("http://")) scheme = "http://";
  else if (text.starts_with("https://")) scheme = "https://";
  else return std::nullopt;
  std::string_view authority = text.substr(scheme.size());
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string_view::npos)
    return std::nullopt;
  if (!std::ranges::all_of(authority, [](unsigned char c) { return c > 0x20 && c < 0x7F; }))
    return std::nullopt;
  const std::string_view default_port = scheme == "http://" ? ":80" : ":443";
  if (authority.ends_with(default_port)) authority.remove_suffix(default_port.size());
  return std::string(scheme) + std::string(authority);
}

std::string trimmed(std::string_view line) {
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
  return std::string(line);
}

}  // namespace

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so an empty region falls back to the default.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
}

base::Result<S3Settings> s3_settings(std::string_view objects, const Environment& env) {
  S3Settings out;
  if (!objects.starts_with("s3://") || !is_bucket_name(objects.substr(5)))
    return base::make_error("--objects {} does not name a bucket as s3://BUCKET (3 to 63 of a-z, 0-9, '.', '-')",
                            objects);
  out.bucket = std::string(objects.substr(5));

  auto endpoint_text = env("TESSARVOLDE_S3_ENDPOINT");
  if (!endpoint_text) return base::Error("TESSARVOLDE_S3_ENDPOINT is not set (the S3 engine's http(s)://HOST:PORT)");
  auto endpoint = endpoint_of(*endpoint_text);
  if (!endpoint)
    return base::make_error("TESSARVOLDE_S3_ENDPOINT ({}) is not http(s)://HOST[:PORT]", *endpoint_text);
  out.endpoint = *endpoint;
  out.region = env("TESSARVOLDE_S3_REGION").value_or(std::string(kDefaultRegion));

  auto key_file = env("TESSARVOLDE_S3_KEY_FILE");
  if (!key_file) return base::Error("TESSARVOLDE_S3_KEY_FILE is not set (a file: access key, then secret)");
  auto text = base::read_file(*key_file);
  if (!text.ok()) return text.error().wrap("TESSARVOLDE_S3_KEY_FILE cannot be read");
  // Without a newline the whole text is taken as the access key and the secret stays empty, which
  // is refused below.
  const auto newline = text->find('\n');
  const std::string access = trimmed(std::string_view(*text).substr(0, newline));
  const std::string secret =
      newline == std::string::npos ? std::string() : trimmed(std::string_view(*text).substr(newline + 1));
  // Trimming has already dropped blank lines and a carriage return at the end, so a newline still
  // inside the secret means the file holds further text.
  if (access.empty() || secret.empty() || secret.find('\n') != std::string::npos)
    return base::Error(
        "TESSARVOLDE_S3_KEY_FILE must hold the access key on its first line and the secret on its second");
  out.credentials = {access, secret};
  return out;
}

}  // namespace localbackend

/*
 * Runs curl as a child process to fetch the feed, parses its output and returns the manifest only
 * if its version beats the built-in one. The URL helpers work on text alone: the scheme from
 * url_scheme limits curl's protocols and begins the origin that url_origin builds.
 */
#include "app/update/update_check.h"

#include <chrono>

#include "app/backend/backend_url.h"
#include "app/backend/team_ca.h"
#include "app/update/version.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {

std::string update_feed_url() {
  return backend_base_url() + "/version.json";
}

std::optional<std::string> url_scheme(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (char c : url.substr(0, colon))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '+' || c == '-' || c == '.'))
      return std::nullopt;
  return base::text::to_lower(url.substr(0, colon));
}

std::optional<std::string> url_origin(std::string_view url) {
  // Bytes are compared unsigned, so UTF-8 bytes from 0x80 up pass instead of counting as negative
  // and below the space.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  auto scheme = url_scheme(url);
  if (!scheme) return std::nullopt;
  std::string_view rest = url.substr(scheme->size() + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  return *scheme + "://" + base::text::to_lower(authority);
}

std::optional<Manifest> check_for_update() {
  const std::string feed = update_feed_url();
  auto scheme = url_scheme(feed);
  if (!scheme) return std::nullopt;
  // The feed and any redirect stay on the feed's own scheme.
  base::RunOptions fetch;
  fetch.argv = {"curl", "-fsSL", "--max-time", "10", "--max-filesize",
                std::to_string(kMaxFeedBytes), "--proto", "=" + *scheme, "--proto-redir",
                "=" + *scheme};
  for (auto& arg : team_ca_curl_args()) fetch.argv.push_back(std::move(arg));
  fetch.argv.insert(fetch.argv.end(), {"--url", feed});
  // Longer than curl's own 10 s limit, so curl normally ends first and reports the timeout itself.
  fetch.timeout = std::chrono::seconds(15);
  fetch.capture_stderr = false;
  auto ran = base::run(fetch);
  if (!ran.ok() || !ran->success()) return std::nullopt;
  auto manifest = parse_manifest(ran->out);
  if (!manifest) return std::nullopt;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Stored before the comparison, so finding no newer version still counts as a check, while a
  // failed one leaves the earlier time.
  LAST_UPDATE_CHECK.store(now > 0 ? static_cast<std::uint64_t>(now) : 0);
  if (!is_newer_version(manifest->version)) return std::nullopt;
  return manifest;
}

}  // namespace tv

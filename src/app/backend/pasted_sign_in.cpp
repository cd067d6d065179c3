/*
 * Gets a sign-in claim code out of pasted text, either directly or by fetching a backend page and
 * searching it for a deep link. Links are judged by classify_deep_link, so pasted and opened links
 * follow the same rules. The direct way needs no network; the page fetch blocks and is refused for
 * an address outside the backend's origin.
 */
#include "app/backend/pasted_sign_in.h"

#include <algorithm>

#include "app/backend/backend_url.h"
#include "app/backend/deep_link.h"
#include "app/backend/rest.h"
#include "base/encoding.h"
#include "base/unicode.h"

namespace tv {

namespace {

constexpr std::string_view kDeepLinkStart = "tessarvolde://";

bool code_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool bare_code(std::string_view text) {
  return text.size() >= 8 && text.size() <= 200 && std::all_of(text.begin(), text.end(), code_char);
}

// The page's deep link runs to the first character an address in HTML
// cannot hold unescaped.
std::optional<std::string> deep_link_in(std::string_view page) {
  // Looks at each link in turn, since a page may hold deep links of another kind before the
  // sign-in one.
  for (auto at = page.find(kDeepLinkStart); at != std::string_view::npos;
       at = page.find(kDeepLinkStart, at + 1)) {
    const auto end = page.find_first_of("\"'<> \t\r\n", at);
    // Without an end character the link runs to the end of the page.
    std::string link(page.substr(at, end == std::string_view::npos ? page.size() - at : end - at));
    // An attribute holds "&" as "&amp;".
    for (auto amp = link.find("&amp;"); amp != std::string::npos; amp = link.find("&amp;", amp + 1))
      link.replace(amp, 5, "&");
    const DeepLink parsed = classify_deep_link(link);
    if (parsed.kind == DeepLinkKind::SignIn) return parsed.value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pasted_claim_code(std::string_view text) {
  const std::string_view trimmed = base::text::trim(text);
  // A deep link cannot be mistaken for a bare code, because ":" and "/" are not code characters.
  if (bare_code(trimmed)) return std::string(trimmed);
  const DeepLink link = classify_deep_link(trimmed);
  if (link.kind == DeepLinkKind::SignIn) return link.value;
  return std::nullopt;
}

bool is_backend_page(std::string_view text) {
  const std::string_view trimmed = base::text::trim(text);
  const std::string origin = backend_base_url();
  if (!origin.starts_with("http://") && !origin.starts_with("https://")) return false;
  // Text equal to the origin is turned away here, which also keeps the index below in range.
  if (!trimmed.starts_with(origin) || trimmed.size() == origin.size()) return false;
  // The origin must end where the address's host and port end.
  const char next = trimmed[origin.size()];
  // With an origin ending in port 80, an address on port 8080 shares the prefix, but its next
  // character is "8", so it is refused.
  return next == '/' || next == '?' || next == '#';
}

base::Result<std::string> claim_code_from_page(std::string_view url) {
  // Checked before the fetch, so no request goes to another host's address.
  if (!is_backend_page(url)) return base::Error("not a sign-in link");
  auto page = curl_get_page(base::text::trim(url), kSignInTimeLimits);
  if (!page) return page.error();
  if (auto code = deep_link_in(page->body)) return *code;
  return base::Error("no sign-in code in that page");
}

std::string sign_in_deep_link(std::string_view code) {
  // Encoding keeps a character such as "&" inside the code from ending the parameter early.
  return "tessarvolde://auth/callback?claim_code=" + base::percent_encode(code);
}

}  // namespace tv

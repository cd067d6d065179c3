/*
 * Turns links handed to the program into a kind and a value, and calls the handler for that kind.
 * handle_deep_link takes the links in order, cleans each with parse_url for the log, and lets
 * classify_deep_link parse it again and pick parameters with query_param. Handlers are optional,
 * and a link of no known kind is only logged.
 */
#include "app/backend/deep_link.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {
namespace {

constexpr std::string_view kSocialConnectedPrefix = "tessarvolde://social-connected";
constexpr std::string_view kSocialErrorPrefix = "tessarvolde://social-error";

bool is_c0_or_space(char c) {
  // Without the cast, bytes from 0x80 up could be negative and be trimmed as controls.
  return static_cast<unsigned char>(c) <= 0x20;
}

bool is_scheme_char(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The link as the log may show it: a claim code signs a device in once, so
// it is a credential, and its value is left out.
std::string loggable_link(const std::string& text) {
  const auto q = text.find('?');
  if (q == std::string::npos) return text;
  // With no '#', find gives npos and min turns it into the text's size.
  const auto end = std::min(text.find('#', q), text.size());
  std::string shown = text.substr(0, q + 1);
  std::size_t pos = q + 1;
  // Rebuilds the query piece by piece: ?claim_code=ab&y=1#z is shown as
  // ?claim_code=(hidden)&y=1#z. After the last piece `pos` is end + 1, which ends the loop.
  while (pos <= end) {
    std::size_t amp = std::min(text.find('&', pos), end);
    std::string_view piece = std::string_view(text).substr(pos, amp - pos);
    // The name is decoded before comparing, as query_param does, so claim%5Fcode is hidden as
    // well.
    const auto eq = piece.find('=');
    if (eq != std::string_view::npos &&
        base::text::lossy_utf8(base::form_decode(piece.substr(0, eq))) == "claim_code")
      shown += std::string(piece.substr(0, eq + 1)) + "(hidden)";
    else
      shown += piece;
    if (amp < end) shown += '&';
    pos = amp + 1;
  }
  return shown + text.substr(end);
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view url) {
  while (!url.empty() && is_c0_or_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && is_c0_or_space(url.back())) url.remove_suffix(1);
  std::string text;
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  }
  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  // Lowercases the scheme in place, so that the lowercase prefixes in classify_deep_link match a
  // link typed in capitals. The rest keeps its case, which codes and names need.
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(text[i], i == 0)) return std::nullopt;
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
  ParsedUrl parsed;
  parsed.scheme = text.substr(0, colon);
  // The fragment is cut first, so a '?' after '#' starts no query. An absent query stays unset,
  // while a bare '?' gives an empty one.
  std::string_view rest = std::string_view(text).substr(0, text.find('#'));
  if (auto q = rest.find('?'); q != std::string_view::npos)
    parsed.query = std::string(rest.substr(q + 1));
  // Moved last, because `rest` is a view into `text`.
  parsed.text = std::move(text);
  return parsed;
}

// The first match wins: a=1&a=2 gives "1" for a. A name without '=' gives an empty string, unlike
// an absent name, which gives none.
std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view piece = query.substr(pos, amp - pos);
    pos = amp + 1;
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string key = base::text::lossy_utf8(base::form_decode(piece.substr(0, eq)));
    if (key != name) continue;
    if (eq == std::string_view::npos) return std::string();
    return base::text::lossy_utf8(base::form_decode(piece.substr(eq + 1)));
  }
  return std::nullopt;
}

DeepLink classify_deep_link(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return {};
  const std::string& text = parsed->text;
  auto param = [&](std::string_view name) -> std::optional<std::string> {
    if (!parsed->query) return std::nullopt;
    return query_param(*parsed->query, name);
  };
  // The social links share the sign-in scheme, so they are tested first; one that also carries a
  // claim_code is still a social link.
  if (text.starts_with(kSocialConnectedPrefix))
    return {DeepLinkKind::SocialConnected, param("username").value_or("")};
  if (text.starts_with(kSocialErrorPrefix))
    return {DeepLinkKind::SocialError, param("error").value_or("unknown")};
  if (parsed->scheme == "tessarvolde") {
    // An empty code is not a sign-in and falls through to the default DeepLink.
    if (auto code = param("claim_code"); code && !code->empty())
      return {DeepLinkKind::SignIn, *std::move(code)};
  }
  return {};
}

void handle_deep_link(const std::vector<std::string>& urls, const DeepLinkHandlers& handlers) {
  // Raised once per call, before the links and even when there are none.
  if (handlers.raise_window) handlers.raise_window();
  for (const auto& url : urls) {
    auto shown = parse_url(url);
    // The cleaned text is preferred, since a stray tab inside a parameter name would keep
    // loggable_link from recognising it.
    base::diag("deeplink", "received: {}", loggable_link(shown ? shown->text : url));
    DeepLink link = classify_deep_link(url);
    switch (link.kind) {
      case DeepLinkKind::SocialConnected: {
        std::uint64_t now = handlers.bump_social_refresh ? handlers.bump_social_refresh() : 0;
        base::diag("deeplink", "social-connected → social_refresh now {}", now);
        base::diag("auth", "X account connected: @{}", link.value);
        break;
      }
      case DeepLinkKind::SocialError:
        base::diag("deeplink", "social-error: {}", link.value);
        // A failed connection asks for a refresh too; the returned counter is not needed here.
        if (handlers.bump_social_refresh) handlers.bump_social_refresh();
        break;
      case DeepLinkKind::SignIn:
        if (handlers.start_sign_in) handlers.start_sign_in(link.value);
        break;
      case DeepLinkKind::Other:
        break;
    }
  }
}

}  // namespace tv

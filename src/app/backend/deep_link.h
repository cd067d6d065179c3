#pragma once
// Deep links of the tessarvolde URL scheme: the browser sign-in return with its
// one-time claim code, and the outcome of connecting a social account.
// The window shell hands over the opened URLs; the root component's signals
// and scope reach this code as callbacks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

enum class DeepLinkKind { SocialConnected, SocialError, SignIn, Other };

struct DeepLink {
  DeepLinkKind kind = DeepLinkKind::Other;
  // The user name (social connected), the error text (social error) or the
  // decoded claim code (sign-in).
  std::string value;
};

// A URL in its normalised text form: surrounding blanks and control
// characters dropped, tabs and line breaks removed, the scheme lower-cased.
// Nothing when it has no valid scheme.
struct ParsedUrl {
  std::string scheme;
  std::string text;
  std::optional<std::string> query;  // after the first "?", before any "#"
};
std::optional<ParsedUrl> parse_url(std::string_view url);

// The first form-urlencoded value named `name` in a query ("+" is a blank,
// %XX a byte, invalid UTF-8 replaced). Nothing when absent.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// What a URL asks for; the tests run in the order of the enum.
DeepLink classify_deep_link(std::string_view url);

struct DeepLinkHandlers {
  // Brings the main window forward (unless it is minimised or hidden).
  std::function<void()> raise_window;
  // Adds one to the social_refresh counter and returns the new value.
  std::function<std::uint64_t()> bump_social_refresh;
  // Starts complete_deep_link_sign_in with the code in the root's scope.
  std::function<void(const std::string& code)> start_sign_in;
};

// Handles one opened-URLs event: the window comes forward once, then each URL
// in order.
void handle_deep_link(const std::vector<std::string>& urls, const DeepLinkHandlers& handlers);

}  // namespace tv

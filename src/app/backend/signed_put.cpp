/*
 * Takes the headers a signed upload address demands out of the backend's reply and turns them into
 * the PUT's header lines. handed_out_headers passes them through keep_sendable;
 * signed_put_header_lines filters nothing itself, so a map built another way needs keep_sendable
 * first.
 */
#include "app/backend/signed_put.h"

#include <algorithm>

#include "base/unicode.h"

namespace tv {
namespace {

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool sendable(std::string_view name) {
  if (name.empty() || !std::ranges::all_of(name, is_token_char)) return false;
  // HTTP header names ignore case, so "Content-Length" and "content-length" are both dropped.
  const std::string lower = base::text::to_lower(name);
  return lower != "content-length" && lower != "transfer-encoding";
}

}  // namespace

void keep_sendable(SignedPutHeaders& headers) {
  std::erase_if(headers, [](const auto& h) { return !sendable(h.first); });
}

base::Result<SignedPutHeaders> handed_out_headers(const base::json::Json& reply) {
  if (!reply.is_object()) return SignedPutHeaders{};
  auto member = reply.find("headers");
  if (member == reply.end()) return SignedPutHeaders{};
  auto headers = base::json::from_json<SignedPutHeaders>(*member);
  if (!headers) return headers.error().wrap("headers");
  keep_sendable(*headers);
  return headers;
}

std::vector<std::string> signed_put_header_lines(const SignedPutHeaders& headers,
                                                 std::string_view content_type) {
  std::vector<std::string> lines;
  // A handed-out content type in any letter case displaces the caller's, since a second or
  // different value would not match what was signed.
  const bool names_type = std::ranges::any_of(
      headers, [](const auto& h) { return base::text::to_lower(h.first) == "content-type"; });
  if (!content_type.empty() && !names_type) lines.push_back("Content-Type: " + std::string(content_type));
  for (const auto& [name, value] : headers) lines.push_back(name + ": " + value);
  return lines;
}

}  // namespace tv

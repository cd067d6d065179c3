/*
 * Holds the helpers the social REST calls share: building a workspace-scoped address, making a
 * request that counts only status 200 as success, and taking a file name's extension.
 */
#include "app/social/social_rest.h"

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/unicode.h"

namespace tv {

std::string workspace_query_url(std::string_view path) {
  return backend_endpoint(path) + "?workspace_uuid=" + base::percent_encode(current_workspace_id());
}

base::Result<std::string> call_for_200(std::string_view method, const std::string& url,
                                       const Session& session,
                                       std::optional<std::string_view> body,
                                       std::string_view failure) {
  auto reply = api_request_with_refresh(method, url, session, body);
  if (!reply) return reply.error();
  // Tested before the general case, so an expired session never shows the caller's own failure
  // text.
  if (reply->status == 401) return base::Error(std::string(kSessionExpired));
  // The text is a format string known only at run time: a literal brace in it must be doubled, or
  // fmt throws.
  if (reply->status != 200) return base::Error(fmt::format(fmt::runtime(failure), reply->status));
  return std::move(reply->body);
}

std::optional<std::string> file_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // The last dot counts: "a.tar.gz" gives "gz".
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!base::text::is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

}  // namespace tv

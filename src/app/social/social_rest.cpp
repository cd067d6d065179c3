#include "app/social/social_rest.h"

#include "app/backend/backend_url.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/unicode.h"

namespace tv {

std::string workspace_query_url(std::string_view path) {
  return backend_endpoint(path) + "?workspace_uuid=" + base::percent_encode(current_workspace_id());
}

std::optional<std::string> file_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!base::text::is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

}  // namespace tv

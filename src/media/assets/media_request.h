#pragma once
// One request of the page's media routes and its answer, free of any web
// view: the UI layer hands these to and from the desktop host. Bodies are
// streamed from the file (or the remux buffer), never read whole first.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tv {

struct MediaRequest {
  std::string path;                  // percent-encoded as the page wrote it; "" counts as "/"
  std::optional<std::string> range;  // the Range header's value, when sent
};

// Fills `buf` with the next bytes of the body; 0 at its end.
using MediaBodyReader = std::function<std::size_t(char* buf, std::size_t capacity)>;

struct MediaResponse {
  int status = 404;  // 200, 206 or 404 (empty, without headers)
  // In order: Content-Type, Accept-Ranges, Content-Length, Content-Range,
  // Cache-Control, as each route sends them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint64_t length = 0;
  MediaBodyReader body;  // unset for an empty body

  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
};

using MediaHandler = std::function<MediaResponse(const MediaRequest&)>;

}  // namespace tv

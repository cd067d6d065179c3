#pragma once
// The page's own protocol: the page itself and the media routes, served by
// handlers registered by the first segment of the path ("/videos/..." goes to
// the handler of "videos"). Handlers run off the loop thread and stream their
// body; a Range request gets a partial reply.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_range.h"

namespace tv::desktop {

namespace fs = std::filesystem;

struct AssetRequest {
  std::string method;  // "GET"
  std::string path;    // percent-encoded as the page asked, "/covers/%2Fhome%2F..."
  std::map<std::string, std::string> headers;  // names lower-cased

  const std::string* header(std::string_view lower_name) const;
};

// Pulls the next bytes of a body into `buf`; returns how many (0 at the end).
// Called on a thread of its own, never on the loop thread.
using BodyReader = std::function<std::size_t(char* buf, std::size_t capacity)>;

struct AssetResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::int64_t> length;  // Content-Length when known
  std::string bytes;                   // the body, unless `reader` is set
  BodyReader reader;

  static AssetResponse of_bytes(std::string body, std::string content_type);
  static AssetResponse error(int status, std::string_view text);
  // A file, honouring a "bytes=" Range header (206 with Content-Range, 416
  // when unsatisfiable); 404 when it cannot be opened.
  static AssetResponse of_file(const fs::path& path, const AssetRequest& request,
                               std::string content_type);
};

using AssetHandler = std::function<AssetResponse(const AssetRequest&)>;

class AssetRoutes {
 public:
  // Replaces any handler of the same segment.
  void add(std::string first_segment, AssetHandler handler);
  void remove(std::string_view first_segment);
  // 404 for an unknown segment; a handler that throws gives 500.
  AssetResponse handle(const AssetRequest& request) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, AssetHandler, std::less<>> handlers_;
};

// The process's routes, served by the window's web view.
AssetRoutes& asset_routes();

// Range headers are parsed without the window (base/byte_range.h).
using base::ByteRange;
using base::parse_byte_range;

// Content type by file extension, for media and page files.
std::string content_type_for(const fs::path& path);

}  // namespace tv::desktop

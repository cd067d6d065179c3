/*
 * Routes asset requests by the first segment of their path to registered handlers, and builds the
 * responses those handlers can return. The handler table is guarded by a mutex that is held for
 * lookups and changes but not while a handler runs. A response carries either bytes in memory or a
 * reader that pulls a file piece by piece, so a large video need not be loaded whole.
 */
#include "desktop/asset_routes.h"

#include <cstdio>

#include <fmt/format.h>

#include "base/log.h"
#include "base/unicode.h"

namespace tv::desktop {

// Header names must be passed in lower case. The pointer refers into the request and is valid only
// as long as that entry exists; an absent header gives null.
const std::string* AssetRequest::header(std::string_view lower_name) const {
  auto it = headers.find(std::string(lower_name));
  return it == headers.end() ? nullptr : &it->second;
}

AssetResponse AssetResponse::of_bytes(std::string body, std::string content_type) {
  AssetResponse r;
  r.content_type = std::move(content_type);
  // The length has to be taken before the body is moved away on the next line.
  r.length = static_cast<std::int64_t>(body.size());
  r.bytes = std::move(body);
  return r;
}

AssetResponse AssetResponse::error(int status, std::string_view text) {
  AssetResponse r = of_bytes(std::string(text), "text/plain; charset=utf-8");
  r.status = status;
  return r;
}

AssetResponse AssetResponse::of_file(const fs::path& path, const AssetRequest& request,
                                     std::string content_type) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return error(404, "not found");
  // Until the shared pointer below takes over, this is a bare handle, so each early return after
  // the open has to close it.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return error(404, "not found");
  std::int64_t size = static_cast<std::int64_t>(fs::file_size(path, ec));
  if (ec) {
    std::fclose(f);
    return error(404, "not found");
  }
  AssetResponse r;
  r.content_type = std::move(content_type);
  r.headers.emplace_back("Accept-Ranges", "bytes");
  // Both ends are inclusive, as in HTTP ranges. A range of 100 to 199 in a 1000-byte file gives
  // status 206, "bytes 100-199/1000" and a length of 100.
  std::int64_t first = 0, last = size - 1;
  if (const std::string* range = request.header("range")) {
    auto br = parse_byte_range(*range, size);
    if (!br) {
      std::fclose(f);
      AssetResponse bad = error(416, "range not satisfiable");
      // The form with an asterisk tells the client the file's real size along with the refusal.
      bad.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
      return bad;
    }
    first = br->first;
    last = br->last;
    r.status = 206;
    r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", first, last, size));
  }
  r.length = size == 0 ? 0 : last - first + 1;
  if (first > 0 && std::fseek(f, static_cast<long>(first), SEEK_SET) != 0) {
    std::fclose(f);
    return error(500, "seek failed");
  }
  // Copies of the reader share one handle and one count of remaining bytes, and the file closes
  // when the last copy is gone.
  auto file = std::shared_ptr<std::FILE>(f, [](std::FILE* p) { std::fclose(p); });
  auto left = std::make_shared<std::int64_t>(*r.length);
  r.reader = [file, left](char* buf, std::size_t cap) -> std::size_t {
    if (*left <= 0) return 0;
    // Capping at the bytes left keeps the reader inside the range: 100 bytes read through a
    // 64-byte buffer come as 64, then 36, then 0 for the end.
    std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(*left, static_cast<std::int64_t>(cap)));
    std::size_t got = std::fread(buf, 1, want, file.get());
    *left -= static_cast<std::int64_t>(got);
    return got;
  };
  return r;
}

void AssetRoutes::add(std::string first_segment, AssetHandler handler) {
  std::lock_guard lk(mu_);
  // Adding a segment that is already registered replaces its handler.
  handlers_[std::move(first_segment)] = std::move(handler);
}

void AssetRoutes::remove(std::string_view first_segment) {
  std::lock_guard lk(mu_);
  auto it = handlers_.find(first_segment);
  if (it != handlers_.end()) handlers_.erase(it);
}

AssetResponse AssetRoutes::handle(const AssetRequest& request) const {
  std::string_view path = request.path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // "/media/a.mp4" gives "media". Without a further slash, find returns npos and substr takes the
  // whole rest.
  std::string_view segment = path.substr(0, path.find('/'));
  // Copied under the lock and called after it is released, so a slow handler does not block other
  // requests and a handler may itself add or remove routes without deadlock.
  AssetHandler h;
  {
    std::lock_guard lk(mu_);
    auto it = handlers_.find(segment);
    if (it != handlers_.end()) h = it->second;
  }
  if (!h) return AssetResponse::error(404, "not found");
  try {
    return h(request);
  } catch (const std::exception& e) {
    base::diag("assets", "handler for /{} failed: {}", segment, e.what());
    return AssetResponse::error(500, "internal error");
  }
}

AssetRoutes& asset_routes() {
  // Never deleted, so the table stays usable by threads or destructors that still run while the
  // process exits.
  static AssetRoutes* routes = new AssetRoutes();
  return *routes;
}

std::string content_type_for(const fs::path& path) {
  // Lower-casing lets "CLIP.MP4" match. Only the last extension counts, and an unknown or missing
  // one gets the generic binary type.
  std::string ext = base::text::to_lower(path.extension().string());
  static const std::pair<const char*, const char*> kTypes[] = {
      {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},
      {".mov", "video/quicktime"},
      {".webm", "video/webm"},
      {".mkv", "video/x-matroska"},
      {".mp3", "audio/mpeg"},
      {".m4a", "audio/mp4"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
  };
  for (const auto& [e, t] : kTypes)
    if (ext == e) return t;
  return "application/octet-stream";
}

}  // namespace tv::desktop

/*
 * Fits the media layer's handlers to the desktop transport. A request is cut down to its path and
 * optional Range header, and the answer's status, headers, length and body reader are moved over
 * without the body being read here.
 */
#include "ui/media_routes.h"

#include "desktop/media_loopback.h"
#include "media/assets/media_routes.h"

namespace tv {

namespace {

desktop::AssetResponse to_host(MediaResponse media) {
  desktop::AssetResponse r;
  r.status = media.status;
  // The host writes Content-Type and Content-Length itself.
  for (auto& [name, value] : media.headers) {
    if (name == "Content-Type")
      r.content_type = std::move(value);
    else if (name != "Content-Length")
      r.headers.emplace_back(std::move(name), std::move(value));
  }
  r.length = static_cast<std::int64_t>(media.length);
  r.reader = std::move(media.body);
  return r;
}

}  // namespace

void register_media_routes(desktop::AssetRoutes& routes) {
  for (auto& [name, handler] : media_routes()) {
    // The lambda keeps its own copy of the handler, as it runs long after this loop has ended.
    routes.add(name, [handler = handler](const desktop::AssetRequest& request) {
      MediaRequest media{request.path, std::nullopt};
      if (const std::string* range = request.header("range")) media.range = *range;
      return to_host(handler(media));
    });
  }
}

void serve_played_media_on_loopback() { desktop::serve_media_on_loopback({"audios", "videos"}); }

}  // namespace tv

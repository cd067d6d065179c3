#pragma once
// WebKitGTK's media engine loads only http(s), blob, data and file
// addresses: an <audio> pointed at the page's own scheme fails with "source
// not supported" before a byte is read. The routes the page plays are
// therefore also served on loopback, by the same handlers as the scheme,
// under a random token that only this process and its page know.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/asset_routes.h"

namespace tv::desktop {

// One server on 127.0.0.1 for the given first segments of `routes`
// ("audios"): "http://127.0.0.1:{port}/{token}/audios/a.m4a" is the scheme's
// "/audios/a.m4a". Anything else, another Host or another token gives 404.
class MediaLoopback {
 public:
  MediaLoopback(AssetRoutes& routes, std::vector<std::string> segments);
  ~MediaLoopback();
  MediaLoopback(const MediaLoopback&) = delete;
  MediaLoopback& operator=(const MediaLoopback&) = delete;

  // "http://127.0.0.1:{port}/{token}", or "" when no port could be bound.
  const std::string& base() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts the process's server for `segments` of the process's routes (once;
// later calls change nothing until it is ended). The window calls it;
// headless hosts do not.
void serve_media_on_loopback(std::vector<std::string> segments);

// Ends the process's server, if any: media addresses are route paths again.
// For a page that ends before the process does (a test's window); every
// later page would otherwise get its addresses on a server it never asked for.
void end_media_on_loopback();

// The address a media element uses for a route path ("/audios/a.m4a"): on
// loopback once served there, else the path itself.
std::string media_address(std::string_view route_path);

}  // namespace tv::desktop

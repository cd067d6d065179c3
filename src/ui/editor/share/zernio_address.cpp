/*
 * Takes the origin from the build-time value, or from the backend's address when that is empty,
 * and drops trailing slashes so that callers can append a path.
 */
#include "ui/editor/share/zernio_address.h"

#include <string_view>

#include "app/backend/backend_url.h"

namespace tv::share {

#ifndef TV_ZERNIO_WEB_URL
#define TV_ZERNIO_WEB_URL ""
#endif

std::string zernio_web_url() {
  std::string url = TV_ZERNIO_WEB_URL;
  if (url.empty()) url = backend_base_url();
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string zernio_web_host() {
  std::string url = zernio_web_url();
  if (auto at = url.find("://"); at != std::string::npos) url.erase(0, at + 3);
  return url;
}

}  // namespace tv::share

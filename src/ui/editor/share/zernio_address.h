#pragma once
// Where the Zernio service's pages are: a build-time origin (TV_ZERNIO_WEB_URL)
// that defaults to the backend's, which serves small stand-ins of them.

#include <string>

namespace tv::share {

// The origin without a trailing slash ("https://zernio.example").
std::string zernio_web_url();
// The origin without its scheme ("zernio.example").
std::string zernio_web_host();

}  // namespace tv::share

/*
 * Picks the backend origin on each call, in the order environment, settings file, build-time
 * default, and appends endpoint paths to it unchanged.
 */
#include "app/backend/backend_url.h"

#include "app/backend/backend_settings.h"

#include <cstdlib>
#include <string>

namespace tv {

#ifndef TV_BACKEND_URL
#define TV_BACKEND_URL "http://127.0.0.1:8787"
#endif

std::string backend_base_url() {
  std::string url = TV_BACKEND_URL;
  // An empty variable counts as unset.
  if (const char* env = std::getenv(std::string(kBackendUrlEnv).c_str()); env && *env)
    url = env;
  else if (auto kept = read_backend_settings().backend_url)
    url = *kept;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string backend_endpoint(std::string_view path) {
  return backend_base_url() + std::string(path);
}

}  // namespace tv

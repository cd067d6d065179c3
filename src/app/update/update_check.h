#pragma once
// Whether a newer release exists: the feed `<backend>/version.json` fetched
// with curl and compared with the built-in version.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "app/update/manifest.h"

namespace tv {

// Unix time of the last check that fetched and parsed the feed; 0 before.
inline std::atomic<std::uint64_t> LAST_UPDATE_CHECK{0};

// `<backend base URL>/version.json`.
std::string update_feed_url();

// The feed's manifest when it names a newer version than this build; nothing
// when it is the same or older and whenever anything fails (no curl, network
// or HTTP error, a damaged feed). Blocks up to about 10 s: callers run it on
// the blocking pool.
std::optional<Manifest> check_for_update();

// The scheme of a URL in lower case ("https"), or nothing.
std::optional<std::string> url_scheme(std::string_view url);
// "scheme://authority" of a URL, scheme in lower case; nothing for a URL that
// is not absolute, carries user information, or holds spaces or control bytes.
std::optional<std::string> url_origin(std::string_view url);

}  // namespace tv

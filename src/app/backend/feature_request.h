#pragma once
// The request the backend's language-model features take: a JSON body posted
// with the caller's identity, so the backend can bill and log it per device
// and feature. Chat and the video-details fill send the same headers.

#include <string>
#include <string_view>

#include "app/backend/curl_command.h"

namespace tv {

// POST of `body` to `url`, failing on no status (the status code follows the
// reply on a line of its own) and giving up after `max_time_secs`. Headers,
// in this order: the session's bearer token (only when signed in), the JSON
// content type, the device id, the computer name and the feature's name.
CurlRequest feature_post_request(std::string_view feature, std::string url, std::string body,
                                 int max_time_secs);

}  // namespace tv

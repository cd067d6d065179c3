#pragma once
// How a request reaches curl without leaking: the process list shows only
// fixed options, while the headers (bearer token), the body and the URL travel
// on curl's standard input as a config file ("--config -").
//
// A config line holds at most 100 KiB, so the body is cut into pieces given as
// successive "json" options, which curl joins without a separator (unlike
// "data-binary", which would join them with "&"). "json" would also set
// "Accept: application/json"; the explicit "Accept: */*" keeps the request on
// the wire what a plain "--data-binary" would send.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv {

struct CurlRequest {
  // Options that are safe to show in the process list ("-sS", "-X", "POST", ...).
  std::vector<std::string> options;
  // "Name: value" lines, sent in this order (the caller names the content type).
  std::vector<std::string> headers;
  // A JSON text, sent byte for byte.
  std::optional<std::string> body;
  std::string url;
};

struct CurlCommand {
  std::vector<std::string> argv;  // "curl", the options, "--config", "-"
  std::string config;             // what goes to curl's standard input
};

// Error "request body is not JSON text" for a body that curl would take as a
// file name (leading "@") or that a config line cannot carry (NUL byte); an
// error too for a body holding a run of '@' longer than a config line.
base::Result<CurlCommand> build_curl_command(const CurlRequest& request);

// A value in curl's config-file quoting.
std::string curl_config_quote(std::string_view value);

}  // namespace tv

/*
 * Assembles a curl POST whose headers carry the session, device and feature, without sending it. A
 * missing session or an unreadable device id does not stop the request: the first drops its
 * header, the second leaves the value empty.
 */
#include "app/backend/feature_request.h"

#include "app/backend/device_identity.h"
#include "app/session.h"

namespace tv {

CurlRequest feature_post_request(std::string_view feature, std::string url, std::string body,
                                 int max_time_secs) {
  CurlRequest req;
  // The -w text puts the status on the last line of the output, so a reader must split it off
  // before parsing the reply.
  req.options = {"-sS",
                 "-L",
                 "-X",
                 "POST",
                 "-w",
                 "\n%{http_code}",
                 "--max-time",
                 std::to_string(max_time_secs),
                 "--connect-timeout",
                 "15"};
  if (auto session = load_session())
    req.headers.push_back("Authorization: Bearer " + session->device_token);
  req.headers.push_back("Content-Type: application/json");
  req.headers.push_back("X-Device-UUID: " + read_hardware_uuid().value_or(""));
  req.headers.push_back("X-Computer-Name: " + read_computer_name());
  req.headers.push_back("X-Tessarvolde-Feature: " + std::string(feature));
  req.body = std::move(body);
  req.url = std::move(url);
  return req;
}

}  // namespace tv

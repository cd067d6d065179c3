#pragma once
// One call to a model server (a POST, or the GET of its model list) with the limits a slow CPU server needs and a
// hostile one cannot stretch: a connect limit, an idle limit (no byte for so
// long), a total limit enforced from outside the transfer, and a cap on the
// reply's size.

#include <cstddef>
#include <string>

#include "model_server/settings.h"

namespace localbackend {

struct HttpCall {
  std::string method = "POST";
  std::string base_url;  // "http://h:p/v1"
  std::string path;      // "/chat/completions", appended to the base's path
  std::string key;       // sent as a bearer token when set
  std::string body;
  std::string content_type = "application/json";
  ServerLimits limits;
  std::size_t max_reply_bytes = 16 << 20;
};

struct HttpOutcome {
  int status = 0;
  std::string body;
  // Empty when a reply came; else why none did, in a few words.
  std::string failure;
  bool timed_out = false;  // the total or idle limit ran out

  bool replied() const { return failure.empty(); }
};

HttpOutcome http_post(const HttpCall& call);

}  // namespace localbackend

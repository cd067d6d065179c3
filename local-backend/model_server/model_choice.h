#pragma once
// The model a request names. Servers that serve one model may ignore the
// field, but others refuse a request without it: when the user set none,
// the one model the server's /models lists is used, asked once (again after
// a failed ask, as the server may be down for now).

#include <string>

#include "model_server/settings.h"

namespace localbackend {

struct ModelChoice {
  std::string model;  // empty: the request names none
  // Where it came from, for the status: "set" (by the user), "listed" (the
  // server's only one), or why none is named ("the server lists 3 models").
  std::string source;
};

// `kind` is "llm" or "speech": each server is asked for its own list.
ModelChoice model_for(const std::string& kind, const ServerEndpoint& server, const ServerLimits& limits);

// What is known so far, without asking the server.
ModelChoice known_model(const std::string& kind, const ServerEndpoint& server);

}  // namespace localbackend

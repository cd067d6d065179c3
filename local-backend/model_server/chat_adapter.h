#pragma once
// The program's chat request, answered by the named OpenAI-compatible
// server and returned in the shape the program reads. What differs between
// servers is smoothed over here: a forced function tool becomes a nested
// json_schema response format (not every server honours tool_choice) and
// the answer is wrapped back into the tool call; every structured answer is
// checked against its schema and asked for once more when it does not fit;
// reasoning is turned off and its text dropped; a cut-off answer or an
// overflowing context is an error, never an answer.

#include <string>

#include "base/json.h"
#include "model_server/settings.h"

namespace localbackend {

struct ChatOutcome {
  base::json::Json message;  // the assistant message, when `error` is empty
  std::string error;         // one short line for the program
};

ChatOutcome chat_through_server(const base::json::Json& request, const ServerEndpoint& server,
                                const ServerLimits& limits);

// A structured answer to one system and one user message: the JSON value
// fitting `schema`, or the error.
ChatOutcome structured_through_server(const std::string& system, const std::string& user,
                                      const std::string& name, const base::json::Json& schema,
                                      const ServerEndpoint& server, const ServerLimits& limits);

}  // namespace localbackend

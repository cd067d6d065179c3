#pragma once
// What a client says on the realtime socket, read: a heartbeat, a join of a
// channel with its token and the row changes it asks for, or anything else
// (ignored). Any peer that reaches the socket can send any text; a
// malformed message reads as Other.

#include <string>
#include <string_view>

#include "base/json.h"

namespace localbackend {

struct RealtimeMessage {
  enum class Kind { Other, Heartbeat, Join } kind = Kind::Other;
  std::string topic;
  base::json::Json ref;        // echoed in the reply, whatever it is
  std::string access_token;    // a join's
  base::json::Json changes;    // a join's config.postgres_changes
};

RealtimeMessage read_realtime_message(std::string_view text);

// Whether a join's changes ask for exactly the sync rows of `workspace`.
bool asks_for_rows_of(const base::json::Json& changes, const std::string& workspace);

}  // namespace localbackend

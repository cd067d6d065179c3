#pragma once
// Reading a chat call: what the program's request asks the answer to be, and
// what the model server's reply holds. Both come from outside (the request
// from a client, the reply from a server the admin named), so every shape is
// checked and a malformed one is an error, never a crash.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace localbackend {

// What the answer must be: a forced function's arguments, a response
// format's JSON, or free text.
struct ChatTarget {
  enum class Kind { Text, Tool, Format } kind = Kind::Text;
  std::string name;
  base::json::Json schema;
};

ChatTarget chat_target_of(const base::json::Json& request);

// One reply of the server: the assistant message, reasoning removed, or why
// it cannot be used.
struct ChatAnswer {
  base::json::Json message;
  std::string content;  // the message's text, think blocks removed
  std::string error;    // a failure that ends the call
  bool cut_off = false; // stopped at the length limit (then `error` says so)
};

ChatAnswer read_chat_answer(int status, std::string_view body);

// The structured answer of a reply that fits `target` (a tool or a
// format), or why it does not.
base::Result<base::json::Json> structured_answer(const ChatAnswer& answer, const ChatTarget& target);

}  // namespace localbackend

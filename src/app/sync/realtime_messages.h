#pragma once
// The channel messages of the realtime connection: what the client sends,
// and what it makes of what it receives. Pure functions over text and JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"

namespace tv {

// Keys in ascending byte order, written compactly.
std::string join_message(std::string_view access_token, std::string_view workspace_id);
std::string heartbeat_message(std::uint64_t ref);

// What the session does with one text frame.
struct JoinReply {
  std::string status;  // empty when absent or not a text
};
struct ReplyError {
  std::string text;  // the whole frame
};
struct ChangeMessage {
  base::json::Json message;
};
struct Ignored {};
using Incoming = std::variant<Ignored, JoinReply, ReplyError, ChangeMessage>;

Incoming read_incoming(std::string_view text);

// One row change, as the change application takes it.
struct RealtimeChange {
  std::string workspace_id;
  std::string relpath;
  bool deleted = false;
  std::optional<std::uint64_t> size;
  std::optional<std::string> download_url;
  // The row's stamp when it carries one: a newer row of the same size is
  // still a remote edit.
  std::optional<std::int64_t> updated_at_ms;
};

// What a change message asks for.
struct Reconcile {};  // the message had an unexpected shape
struct NoChange {
  std::string why;  // empty: nothing worth a line
};
using ChangeOrder = std::variant<RealtimeChange, Reconcile, NoChange>;

// Reads a "postgres_changes" message for the connection's workspace. A row
// of another workspace, or whose relpath could leave the workspace folder,
// is no change.
ChangeOrder read_change(const base::json::Json& message, std::string_view workspace_id);

}  // namespace tv

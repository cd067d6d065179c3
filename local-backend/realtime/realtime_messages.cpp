/*
 * Turns one text frame into a RealtimeMessage, filling it in stages so that a frame that fails a
 * check keeps the defaults for everything after it. The requested changes stay raw JSON, for
 * asks_for_rows_of to compare with a workspace.
 */
#include "realtime/realtime_messages.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

std::string text_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

RealtimeMessage read_realtime_message(std::string_view text) {
  RealtimeMessage out;
  auto parsed = base::json::parse(text);
  if (!parsed.ok() || !parsed->is_object()) return out;
  const Json& msg = *parsed;
  const std::string event = text_member(msg, "event");
  out.topic = text_member(msg, "topic");
  out.ref = msg.contains("ref") ? msg["ref"] : Json();
  if (event == "heartbeat" && out.topic == "phoenix") {
    out.kind = RealtimeMessage::Kind::Heartbeat;
    return out;
  }
  // Topic and ref are already filled in here, so even a message of kind Other carries them.
  if (event != "phx_join") return out;
  out.kind = RealtimeMessage::Kind::Join;
  // A join without a payload is still a Join, with an empty token and null changes.
  const Json payload = msg.value("payload", Json::object());
  if (!payload.is_object()) return out;
  out.access_token = text_member(payload, "access_token");
  if (payload.contains("config") && payload["config"].is_object())
    out.changes = payload["config"].value("postgres_changes", Json());
  return out;
}

bool asks_for_rows_of(const Json& changes, const std::string& workspace) {
  // Two entries fail even when one of them matches.
  return changes.is_array() && changes.size() == 1 && changes[0].is_object() &&
         text_member(changes[0], "table") == "sync_files" &&
         text_member(changes[0], "filter") == "workspace_uuid=eq." + workspace;
}

}  // namespace localbackend

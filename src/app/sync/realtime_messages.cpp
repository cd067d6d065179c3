/*
 * Builds the text frames the client sends and sorts those it receives. A received frame goes
 * through read_incoming first; one that carries a row change is then handed, still as JSON, to
 * read_change, which decides between one file's change, a full reconcile and nothing. No state is
 * kept and nothing is sent from here. Input of the wrong shape becomes one of the ordinary results
 * instead of an error, so the connection outlives it.
 */
#include "app/sync/realtime_messages.h"

#include <cstdint>

#include "app/sync/relpaths.h"

namespace tv {

namespace {

using Json = base::json::Json;

// Null both for a missing key and for a value that is no object, so lookups can be chained on
// unchecked input. A member holding JSON null still gives a pointer. The pointer leads into `obj`
// and must not outlive it.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::string text_member(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool non_empty_object(const Json* v) { return v && v->is_object() && !v->empty(); }

}  // namespace

// The reply is recognised by the ref "1" sent here; read_incoming compares with the same text, so
// the two must change together.
std::string join_message(std::string_view access_token, std::string_view workspace_id) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object()
      .field("event", "phx_join")
      .key("payload")
      .begin_object()
      .field("access_token", access_token)
      .key("config")
      .begin_object()
      .key("postgres_changes")
      .begin_array()
      .begin_object()
      .field("event", "*")
      .field("filter", "workspace_uuid=eq." + std::string(workspace_id))
      .field("schema", "public")
      .field("table", "sync_files")
      .end_object()
      .end_array()
      .end_object()
      .end_object()
      .field("ref", "1")
      .field("topic", "realtime:sync:" + std::string(workspace_id))
      .end_object();
  return w.take();
}

// `ref` must not be 1, or read_incoming would take the reply for the join's.
std::string heartbeat_message(std::uint64_t ref) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object()
      .field("event", "heartbeat")
      .key("payload")
      .begin_object()
      .end_object()
      .field("ref", std::to_string(ref))
      .field("topic", "phoenix")
      .end_object();
  return w.take();
}

Incoming read_incoming(std::string_view text) {
  auto parsed = base::json::parse(text);
  if (!parsed.ok() || !parsed->is_object()) return Ignored{};
  const std::string event = text_member(*parsed, "event");
  if (event == "postgres_changes") return ChangeMessage{std::move(*parsed)};
  if (event != "phx_reply") return Ignored{};
  const Json* payload = member(*parsed, "payload");
  const std::string status = payload ? text_member(*payload, "status") : std::string();
  const Json* ref = member(*parsed, "ref");
  // Tested before the status: a refused join comes out as JoinReply with status "error", while
  // ReplyError is left for failed replies to other frames.
  if (ref && ref->is_string() && ref->get<std::string>() == "1") return JoinReply{status};
  if (status == "error") return ReplyError{std::string(text)};
  return Ignored{};
}

ChangeOrder read_change(const Json& message, std::string_view workspace_id) {
  const Json* payload = member(message, "payload");
  if (!non_empty_object(&message) || !non_empty_object(payload)) return Reconcile{};
  const Json* data = member(*payload, "data");
  if (!non_empty_object(data)) return Reconcile{};
  const Json* row = member(*data, "record");
  // A message without a new row, as for a deletion, is read from the row as it was before.
  if (!row || !row->is_object()) row = member(*data, "old_record");
  if (!row || !row->is_object()) return Reconcile{};
  const Json* relpath = member(*row, "relpath");
  if (!relpath || !relpath->is_string()) return NoChange{};

  RealtimeChange change;
  change.workspace_id = std::string(workspace_id);
  change.relpath = relpath->get<std::string>();
  if (!is_safe_relpath(change.relpath))
    return NoChange{"unsafe relpath " + base::json::quote(change.relpath)};
  // The subscription is filtered, but a row that names another workspace
  // must not be written into this one.
  if (const Json* ws = member(*row, "workspace_uuid"); ws && ws->is_string() && *ws != workspace_id)
    return NoChange{"row of workspace " + base::json::quote(ws->get<std::string>())};
  const Json* deleted_at = member(*row, "deleted_at");
  // Two ways to be deleted: the row itself is gone, or it is still there with `deleted_at` filled
  // in. An update whose `deleted_at` is null stays an ordinary change.
  change.deleted = text_member(*data, "type") == "DELETE" || (deleted_at && !deleted_at->is_null());
  if (const Json* size = member(*row, "size"); size && size->is_number_unsigned())
    change.size = size->get<std::uint64_t>();
  // Signed and unsigned numbers are read apart so that the cast cannot overflow:
  // 9223372036854775808, one above INT64_MAX, leaves the stamp unset, as do fractions and text.
  // The change then counts as unstamped, and the download compares sizes instead.
  if (const Json* stamp = member(*row, "updated_at_ms");
      stamp && stamp->is_number_integer() && !stamp->is_number_unsigned())
    change.updated_at_ms = stamp->get<std::int64_t>();
  else if (stamp && stamp->is_number_unsigned() &&
           stamp->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    change.updated_at_ms = static_cast<std::int64_t>(stamp->get<std::uint64_t>());
  if (const Json* url = member(*row, "download_url"); url && url->is_string())
    change.download_url = url->get<std::string>();
  return change;
}

}  // namespace tv

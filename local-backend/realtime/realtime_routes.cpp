// The realtime token a client opens its connection with, and the control of
// the realtime service for tests.

#include <algorithm>

#include "base/clock.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

void realtime_token(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  if (!workspace_ownership(call->device.email, call->workspace, res, ctx)) return;
  if (ctx.workspaces.is_deleted(call->device.email, call->workspace))
    return send_error(res, 404, "workspace deleted");
  const std::int64_t life = ctx.realtime.token_life_secs();
  RealtimeGrant grant{call->device.email, call->workspace,
                      session_of(req, ctx).value_or(call->device.device_id),
                      base::clock().now_unix_secs() + std::max<std::int64_t>(life, 1)};
  send_json(res, 200,
            {{"token", ctx.realtime.grant(grant)},
             {"supabase_url", ctx.realtime_url},
             {"apikey", ctx.realtime.apikey()},
             {"expires_in", life}});
}

// {action, device_token?, ...}: the connections of the device token's
// sign-in, or all of them.
//   ping {payload}, close, drop, send {text, repeat},
//   bad_change: a change message without its data,
//   foreign_change {relpath, size, workspace_uuid}: a row of another workspace,
//   token_life {expires_in}: the life of tokens granted from now on.
void control_realtime(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  const std::string action = string_member(*body, "action").value_or("");
  RealtimeTarget target;
  if (auto token = string_member(*body, "device_token")) {
    std::lock_guard lock(ctx.store_mu);
    target.session = ctx.store.session_of(*token);
    if (!target.session) return send_error(res, 400, "unknown device_token");
  }
  auto topic_of = [&](const Json& record) {
    return "realtime:sync:" + record.value("workspace_uuid", std::string());
  };
  std::size_t reached = 0;
  if (action == "ping") {
    reached = ctx.realtime.ping(target, string_member(*body, "payload").value_or("ping"));
  } else if (action == "close") {
    reached = ctx.realtime.close(target);
  } else if (action == "drop") {
    reached = ctx.realtime.drop(target);
  } else if (action == "send") {
    // `repeat` copies of the text in one frame: a huge one needs no huge request.
    const std::string text = string_member(*body, "text").value_or("");
    const auto copies = std::clamp<std::int64_t>(member_or(*body, "repeat", std::int64_t{1}), 1, 1 << 24);
    std::string frame;
    for (std::int64_t i = 0; i < copies && frame.size() < (1u << 26); ++i) frame += text;
    reached = ctx.realtime.send_text(target, frame);
  } else if (action == "bad_change") {
    reached = ctx.realtime.send_text(
        target, R"({"event":"postgres_changes","payload":{"ids":[1]},"ref":null,"topic":"realtime:sync"})");
  } else if (action == "foreign_change") {
    Json record = {{"relpath", string_member(*body, "relpath").value_or("foreign.json")},
                   {"size", member_or(*body, "size", 1)},
                   {"updated_at_ms", base::clock().now_unix_ms()},
                   {"deleted_at", nullptr},
                   {"workspace_uuid", string_member(*body, "workspace_uuid")
                                          .value_or("00000000-0000-4000-8000-000000000000")}};
    Json message = {{"event", "postgres_changes"},
                    {"payload", {{"data", {{"record", record}, {"table", "sync_files"}, {"type", "INSERT"}}}}},
                    {"ref", nullptr},
                    {"topic", topic_of(record)}};
    reached = ctx.realtime.send_text(target, base::json::to_compact(message));
  } else if (action == "token_life") {
    auto life = body->find("expires_in");
    if (life == body->end() || !life->is_number_integer())
      return send_error(res, 400, "expires_in is required");
    ctx.realtime.set_token_life_secs(life->get<std::int64_t>());
  } else {
    return send_error(res, 400, "unknown action");
  }
  send_json(res, 200, {{"ok", true}, {"reached", reached}});
}

void realtime_log(const httplib::Request&, httplib::Response& res, Context& ctx) {
  send_json(res, 200, ctx.realtime.connections());
}

}  // namespace

void add_realtime_routes(Router& router) {
  router.add("POST", "/api/sync/realtime-token", realtime_token);
  router.add("POST", "/_control/realtime", control_realtime);
  router.add("GET", "/_control/realtime", realtime_log);
}

}  // namespace localbackend

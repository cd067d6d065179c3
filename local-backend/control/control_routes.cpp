// The control interface for tests, under /_control/ (never logged, never
// scripted): scripted replies, the request log, pending sign-in links, direct
// sign-in and the recorded cloud deletions.

#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Checks everything before queueing, so a refused request leaves no reply behind.
void script(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto method = string_member(*body, "method");
  auto path = string_member(*body, "path");
  if (!method || !path) return send_error(res, 400, "method and path are required");
  ScriptedReply reply;
  reply.status = member_or(*body, "status", 200);
  // A string is sent as it stands, while any other JSON value is written out as compact text. This
  // lets a test script a body that isn't JSON. Without the member the body stays empty.
  if (auto b = body->find("body"); b != body->end())
    reply.body = b->is_string() ? b->get<std::string>() : base::json::to_compact(*b);
  // Falls back to the default that ScriptedReply already holds.
  reply.content_type = string_member(*body, "content_type").value_or(reply.content_type);
  reply.delay_ms = member_or(*body, "delay_ms", std::int64_t{0});
  reply.close_connection = member_or(*body, "close", false);
  // Two homes on one machine are one device: a reply for one of them names
  // its sign-in by one of its device tokens.
  if (auto token = string_member(*body, "device_token")) {
    // The store's lock covers just this lookup and is released before the control object takes its
    // own lock in queue.
    std::lock_guard lock(ctx.store_mu);
    reply.session = ctx.store.session_of(*token);
    // An unset session would fit every sign-in, so an unknown token is refused instead of being
    // queued as a reply for anyone.
    if (!reply.session) return send_error(res, 400, "unknown device_token");
  }
  // Bounds the copies one request can queue: 0 or a negative count becomes 1, and 50000 becomes
  // 10000.
  int times = std::clamp(member_or(*body, "times", 1), 1, 10000);
  ctx.control.queue(*method, *path, reply, times);
  send_json(res, 200, {{"ok", true}});
}

// {method: "GET"|"PUT", action: "cut"|"stall", after_bytes, times}: the
// next object transfers of the method break after that many body bytes.
void transfer_fault(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  const std::string method = string_member(*body, "method").value_or("");
  const std::string action = string_member(*body, "action").value_or("");
  // "clear" drops the faults still queued for the method.
  if ((method == "GET" || method == "PUT") && action == "clear") {
    ctx.control.clear_faults(method);
    return send_json(res, 200, {{"ok", true}});
  }
  auto after = body->find("after_bytes");
  // after_bytes must be given and can't be negative or fractional. Zero is allowed and means a
  // break before the first byte, the one kind of fault that a transfer without a body can take.
  if ((method != "GET" && method != "PUT") || (action != "cut" && action != "stall") ||
      after == body->end() || !after->is_number_unsigned())
    return send_error(res, 400, "method GET or PUT, action cut or stall and after_bytes are required");
  TransferFault fault{action == "cut" ? TransferFault::Kind::Cut : TransferFault::Kind::Stall,
                      after->get<std::uint64_t>()};
  // Faults queue up behind those already there for the method, so several calls can script a
  // sequence, such as a cut followed by a stall.
  ctx.control.queue_fault(method, fault, std::clamp(member_or(*body, "times", 1), 1, 10000));
  send_json(res, 200, {{"ok", true}});
}

// Sends the kept log oldest first. Requests already dropped to stay within its bounds are missing
// from it.
void requests(const httplib::Request&, httplib::Response& res, Context& ctx) {
  send_json(res, 200, ctx.control.requests_json());
}

void reset(const httplib::Request&, httplib::Response& res, Context& ctx) {
  // Only the control object is reset. Sign-ins, pending links and sync objects belong to the store
  // and stay.
  ctx.control.reset();
  send_json(res, 200, {{"ok", true}});
}

void magic_links(const httplib::Request&, httplib::Response& res, Context& ctx) {
  std::vector<SignInLink> links;
  {
    // The links are taken into a local vector under the lock, so the reply can be built after it
    // is released.
    std::lock_guard lock(ctx.store_mu);
    links = ctx.store.pending_links();
  }
  Json out = Json::array();
  for (const auto& link : links) {
    // Each link is offered in two forms: the web address carries the link token, the deep link
    // carries the claim code. A test can follow either one.
    out.push_back({{"email", link.email},
                   {"via", link.via},
                   {"claim_code", link.claim_code},
                   {"url", ctx.base_url + "/auth/magic/" + link.link_token},
                   {"deep_link", "tessarvolde://auth/callback?claim_code=" + link.claim_code}});
  }
  send_json(res, 200, out);
}

// Signs in without a link being sent or followed, and returns both tokens with their expiry times.
void sessions(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto email = string_member(*body, "email");
  auto hw = string_member(*body, "hardware_uuid");
  if (!email || !hw) return send_error(res, 400, "email and hardware_uuid are required");
  // Declared outside the block so that the result outlives the lock, which is held only for the
  // sign-in itself.
  std::pair<std::string, TokenPair> made;
  {
    std::lock_guard lock(ctx.store_mu);
    // The whole body is handed over, not just the two members checked above, so the store sees
    // whatever else the test sent.
    made = ctx.store.sign_in_directly(*email, *body);
  }
  send_json(res, 200,
            {{"email", made.first},
             {"device_token", made.second.device_token},
             {"refresh_token", made.second.refresh_token},
             {"device_token_expires_at", expiry_text(made.second.device_expires_unix)},
             {"refresh_token_expires_at", expiry_text(made.second.refresh_expires_unix)}});
}

void sync_deletions(const httplib::Request&, httplib::Response& res, Context& ctx) {
  // Held to the end of the function, so the recorded deletions can't change while they are written
  // into the reply.
  std::lock_guard lock(ctx.store_mu);
  send_json(res, 200, ctx.store.sync_deletions());
}

// Places the objects a workspace's sync listing returns, as given (odd
// sizes included), until sync itself stores some.
void put_sync_objects(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto email = string_member(*body, "email");
  auto workspace = string_member(*body, "workspace_uuid");
  auto objects = body->find("objects");
  // Only the list itself is checked. Its elements go to the store unexamined, which is what lets a
  // test place odd ones.
  if (!email || !workspace || objects == body->end() || !objects->is_array())
    return send_error(res, 400, "email, workspace_uuid and a list of objects are required");
  {
    std::lock_guard lock(ctx.store_mu);
    ctx.store.set_sync_objects(*email, *workspace, *objects);
  }
  send_json(res, 200, {{"ok", true}});
}

}  // namespace

// Routes that change something are POST, and those that report are GET. Each path has a single
// handler.
void add_control_routes(Router& router) {
  router.add("POST", "/_control/script", script);
  router.add("GET", "/_control/requests", requests);
  router.add("POST", "/_control/transfer-fault", transfer_fault);
  router.add("POST", "/_control/reset", reset);
  router.add("GET", "/_control/magic-links", magic_links);
  router.add("POST", "/_control/sessions", sessions);
  router.add("GET", "/_control/sync-deletions", sync_deletions);
  router.add("POST", "/_control/sync-objects", put_sync_objects);
}

}  // namespace localbackend

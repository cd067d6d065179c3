// The account's cloud workspaces: listed, registered and deleted.

#include "server.h"

namespace localbackend {
namespace {

void list_workspaces(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto device = require_device(req, res, ctx);
  // The body has to be a JSON object even though nothing is read from it.
  if (!device || !json_object_body(req, res)) return;
  send_json(res, 200, {{"workspaces", ctx.workspaces.list(device->email)}});
}

void register_workspace(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  const auto& [device, body, workspace] = *call;
  // An id that no account holds passes as well, and registering it makes it the caller's.
  if (!workspace_ownership(device.email, workspace, res, ctx)) return;
  auto name = string_member(body, "name");
  if (!name) return send_error(res, 400, "name is required");
  ctx.workspaces.register_workspace(device.email, workspace, *name);
  send_json(res, 200, {{"ok", true}});
}

void delete_workspace(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  const auto& [device, body, workspace] = *call;
  if (!workspace_ownership(device.email, workspace, res, ctx)) return;
  // An unknown id is recorded too, already marked deleted, so a later registration of it does not
  // make it live.
  ctx.workspaces.delete_workspace(device.email, workspace);
  // The rows are gone by now, so row_deleted no longer holds back downloads of these files;
  // removing the objects does, since presign_downloads skips a key that has no object.
  ctx.objects.delete_prefix(sync_object_key(device.email, workspace, ""));
  send_json(res, 200, base::json::Json::object());
}

}  // namespace

void add_workspace_routes(Router& router) {
  router.add("POST", "/api/workspaces/list", list_workspaces);
  router.add("POST", "/api/workspaces/register", register_workspace);
  router.add("POST", "/api/workspaces/delete", delete_workspace);
}

}  // namespace localbackend

// The cloud side of workspace sync that this backend plays so far.

#include "server.h"

namespace localbackend {
namespace {

void delete_prefix(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto device = require_device(req, res, ctx);
  if (!device) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto workspace = string_member(*body, "workspace_uuid");
  auto prefixes = body->find("prefixes");
  // The end() test has to come first, since the iterator is dereferenced right after it.
  bool prefixes_ok = prefixes != body->end() && prefixes->is_array();
  if (prefixes_ok) {
    // One element that is not a string refuses the whole request, while an empty list passes.
    for (const auto& p : *prefixes) prefixes_ok = prefixes_ok && p.is_string();
  }
  if (!workspace || !prefixes_ok)
    return send_error(res, 400, "workspace_uuid and a list of prefixes are required");
  {
    // Requests share the store, so it is touched only under this lock; the block ends before the
    // reply is written.
    std::lock_guard lock(ctx.store_mu);
    ctx.store.record_sync_deletion(device->email,
                                   {{"workspace_uuid", *workspace}, {"prefixes", *prefixes}});
  }
  // The count is fixed and does not depend on what was recorded.
  send_json(res, 200, {{"ok", true}, {"deleted", 0}});
}

void list_objects(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto device = require_device(req, res, ctx);
  if (!device) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto workspace = string_member(*body, "workspace_uuid");
  if (!workspace) return send_error(res, 400, "workspace_uuid is required");
  // Declared outside the block so the result can be taken under the lock and sent after it is
  // released.
  base::json::Json objects;
  {
    std::lock_guard lock(ctx.store_mu);
    objects = ctx.store.sync_objects(device->email, *workspace);
  }
  send_json(res, 200, {{"objects", std::move(objects)}});
}

}  // namespace

void add_sync_routes(Router& router) {
  router.add("POST", "/api/sync/delete-prefix", delete_prefix);
  router.add("POST", "/api/workspaces/sync/list", list_objects);
}

}  // namespace localbackend

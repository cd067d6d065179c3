// The cloud side of workspace sync: presigned addresses for uploads and
// downloads, the rows that say which files the cloud holds, and deletions.
// Objects are keyed "<account>/<workspace>/<relpath>", the account escaped.
// Every route asks whose the workspace is first: another account's is
// refused; an id nobody registered reads as empty, and only an upsert of
// rows records it, as the caller's.

#include <set>

#include "base/clock.h"
#include "base/encoding.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// More than a client ever sends in one call; a bound on the work of one request.
constexpr std::size_t kMaxFilesPerCall = 1000;

// The array member `key` of objects, each with a string "relpath" the
// backend accepts; sends 400 and gives nothing otherwise.
std::optional<Json> file_list(const Json& body, const char* key, httplib::Response& res) {
  auto files = body.find(key);
  bool ok = files != body.end() && files->is_array() && files->size() <= kMaxFilesPerCall;
  if (ok) {
    for (const auto& f : *files) {
      auto relpath = f.is_object() ? string_member(f, "relpath") : std::nullopt;
      ok = ok && relpath && is_acceptable_relpath(*relpath);
    }
  }
  if (!ok) {
    send_error(res, 400, std::string(key) + " must be a list of files with valid relpaths");
    return std::nullopt;
  }
  return *files;
}

// Names the sign-in in upload addresses without showing its id.
std::string writer_of(const httplib::Request& req, Context& ctx) {
  auto session = session_of(req, ctx);
  return session ? base::sha256_hex(*session).substr(0, 16) : std::string();
}

// A workspace the caller may write to: its own, or one nobody registered,
// which the caller's first upsert records as its own (the program uploads a
// workspace's files before any other call names it). Another account's is
// refused with 403.
bool writable(const std::string& account, const std::string& workspace, httplib::Response& res,
              Context& ctx) {
  auto owner = workspace_ownership(account, workspace, res, ctx);
  return owner && *owner != Ownership::Others;
}

std::optional<std::uint64_t> size_member(const Json& file) {
  auto size = file.find("size");
  if (size == file.end() || !size->is_number_unsigned()) return std::nullopt;
  return size->get<std::uint64_t>();
}

void presign_uploads(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  const auto& [device, body, workspace] = *call;
  if (!writable(device.email, workspace, res, ctx)) return;
  auto files = file_list(body, "files", res);
  if (!files) return;
  const std::string writer = writer_of(req, ctx);
  Json uploads = Json::array();
  for (const auto& f : *files) {
    auto size = size_member(f);
    if (!size) return send_error(res, 400, "every file needs a size");
    auto content_type = string_member(f, "content_type").value_or("application/octet-stream");
    const std::string relpath = f["relpath"];
    auto put = ctx.objects.presign_put(sync_object_key(device.email, workspace, relpath), *size,
                                       content_type, writer);
    uploads.push_back({{"relpath", relpath}, {"url", put.url}, {"headers", put.headers}});
  }
  send_json(res, 200, {{"uploads", std::move(uploads)}});
}

void presign_downloads(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  const auto& [device, body, workspace] = *call;
  auto owner = workspace_ownership(device.email, workspace, res, ctx);
  if (!owner) return;
  if (*owner == Ownership::Unknown) return send_json(res, 200, {{"downloads", Json::array()}});
  auto relpaths = body.find("relpaths");
  if (relpaths == body.end() || !relpaths->is_array() || relpaths->size() > kMaxFilesPerCall)
    return send_error(res, 400, "relpaths must be a list");
  Json downloads = Json::array();
  for (const auto& r : *relpaths) {
    if (!r.is_string() || !is_acceptable_relpath(r.get<std::string>()))
      return send_error(res, 400, "relpaths must be valid relpaths");
    const std::string relpath = r;
    // A deleted file stays deleted, whatever a client planned before.
    if (ctx.workspaces.row_deleted(device.email, workspace, relpath)) continue;
    const std::string key = sync_object_key(device.email, workspace, relpath);
    if (!ctx.objects.stat(key)) continue;
    downloads.push_back({{"relpath", relpath}, {"url", ctx.objects.presign_get(key)}});
  }
  send_json(res, 200, {{"downloads", std::move(downloads)}});
}

void upsert_rows(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  const auto& [device, body, workspace] = *call;
  if (!writable(device.email, workspace, res, ctx)) return;
  auto files = file_list(body, "files", res);
  if (!files) return;
  std::vector<RowUpdate> rows;
  for (const auto& f : *files) {
    auto size = size_member(f);
    if (!size) return send_error(res, 400, "every file needs a size");
    rows.push_back({f["relpath"], *size});
  }
  const std::int64_t stamp = ctx.workspaces.upsert(device.email, workspace, rows);
  // The reporter learns each row's stamp when the stored object is the one
  // it put, so it never downloads its own upload back to learn it. When
  // another sign-in's PUT landed after its own, it gets none and fetches the
  // row's bytes, which is how both machines end with the same file.
  const std::string writer = writer_of(req, ctx);
  Json stamped = Json::array();
  for (const auto& row : rows) {
    auto object = ctx.objects.stat(sync_object_key(device.email, workspace, row.relpath));
    if (object && !writer.empty() && object->writer == writer)
      stamped.push_back({{"relpath", row.relpath}, {"updated_at_ms", stamp}});
  }
  // Each row names a presigned address, which spares subscribers a
  // presign-get call before their download.
  for (const auto& row : rows)
    ctx.realtime.broadcast(
        device.email, workspace,
        {{"deleted_at", nullptr},
         {"download_url", ctx.objects.presign_get(sync_object_key(device.email, workspace, row.relpath))},
         {"relpath", row.relpath},
         {"size", row.size},
         {"updated_at_ms", stamp},
         {"workspace_uuid", workspace}},
        "UPDATE");
  send_json(res, 200, {{"ok", true}, {"rows", std::move(stamped)}});
}

void list_rows(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  const auto& [device, body, workspace] = *call;
  if (!workspace_ownership(device.email, workspace, res, ctx)) return;
  send_json(res, 200, {{"rows", ctx.workspaces.rows(device.email, workspace)}});
}

void delete_prefix(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto device = require_device(req, res, ctx);
  if (!device) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto prefixes = body->find("prefixes");
  bool prefixes_ok = prefixes != body->end() && prefixes->is_array();
  std::vector<std::string> prefix_list;
  if (prefixes_ok) {
    for (const auto& p : *prefixes) {
      prefixes_ok = prefixes_ok && p.is_string() && !p.get<std::string>().empty();
      if (prefixes_ok) prefix_list.push_back(p);
    }
  }
  if (!prefixes_ok) return send_error(res, 400, "workspace_uuid and a list of prefixes are required");
  auto workspace = workspace_member(*body, res);
  if (!workspace) return;
  auto owner = workspace_ownership(device->email, *workspace, res, ctx);
  if (!owner) return;
  // Nothing of an unknown workspace to delete, and no workspace made for it.
  if (*owner == Ownership::Unknown) return send_json(res, 200, {{"ok", true}, {"deleted", 0}});
  {
    std::lock_guard lock(ctx.store_mu);
    ctx.store.record_sync_deletion(device->email,
                                   {{"workspace_uuid", *workspace}, {"prefixes", *prefixes}});
  }
  auto marked = ctx.workspaces.mark_deleted(device->email, *workspace, prefix_list);
  std::size_t removed = 0;
  for (const auto& prefix : prefix_list) {
    const std::string key = sync_object_key(device->email, *workspace, prefix);
    removed += prefix.ends_with('/') ? ctx.objects.delete_prefix(key) : ctx.objects.remove(key);
  }
  if (!marked.empty()) {
    const std::set<std::string> gone(marked.begin(), marked.end());
    const std::string when = base::format_utc(base::clock().now_unix_secs());
    for (const auto& row : ctx.workspaces.rows(device->email, *workspace)) {
      if (!gone.contains(row["relpath"].get<std::string>())) continue;
      Json record = row;
      record.erase("deleted");
      record["deleted_at"] = when;
      record["workspace_uuid"] = *workspace;
      ctx.realtime.broadcast(device->email, *workspace, record, "UPDATE");
    }
  }
  send_json(res, 200, {{"ok", true}, {"deleted", std::max(marked.size(), removed)}});
}

// The store's objects of the workspace, unless a test set the list.
void list_objects(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto call = workspace_call(req, res, ctx);
  if (!call) return;
  const auto& [device, body, workspace] = *call;
  auto owner = workspace_ownership(device.email, workspace, res, ctx);
  if (!owner) return;
  std::optional<Json> objects;
  {
    std::lock_guard lock(ctx.store_mu);
    objects = ctx.store.sync_objects_override(device.email, workspace);
  }
  if (!objects) {
    objects = Json::array();
    const std::string prefix = sync_object_key(device.email, workspace, "");
    if (*owner == Ownership::Mine) {
      for (const auto& o : ctx.objects.list(prefix))
        objects->push_back({{"relpath", o.key.substr(prefix.size())}, {"size", o.size}});
    }
  }
  send_json(res, 200, {{"objects", std::move(*objects)}});
}

}  // namespace

void add_sync_routes(Router& router) {
  router.add("POST", "/api/workspaces/sync/presign", presign_uploads);
  router.add("POST", "/api/workspaces/sync/presign-get", presign_downloads);
  router.add("POST", "/api/sync/upsert", upsert_rows);
  router.add("POST", "/api/sync/rows", list_rows);
  router.add("POST", "/api/sync/delete-prefix", delete_prefix);
  router.add("POST", "/api/workspaces/sync/list", list_objects);
}

}  // namespace localbackend

/*
 * Keeps a JSON tree of accounts, workspaces and file rows in memory and saves the whole tree after
 * a change. Public methods lock mu_ before they touch data_; the private helpers expect it held,
 * as the mutex cannot be locked twice by one thread. Row changes run through workspace_rows,
 * next_stamp and save in that order, while the const lookups record nothing for an unknown id. The
 * free functions at the end build object keys and vet relpaths without the records.
 */
#include "workspaces/workspace_records.h"

#include <algorithm>

#include "access/account_keys.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/log.h"

namespace localbackend {

namespace fs = std::filesystem;
using Json = base::json::Json;

// An unreadable file leaves data_ the empty object it starts as. Content that is not a JSON object
// is set aside first, because the next save writes to the same path.
WorkspaceRecords::WorkspaceRecords(fs::path dir) : file_(std::move(dir) / "workspaces.json") {
  auto text = base::read_file(file_);
  if (!text) return;
  auto parsed = base::json::parse(*text);
  if (parsed && parsed->is_object()) {
    data_ = std::move(*parsed);
  } else {
    base::keep_damaged_aside(file_);
    base::diag("local-backend", "{} is damaged; starting it empty", file_.string());
  }
}

// Call with mu_ held. A failed write is only logged: the change stays in memory and goes out with
// the next save that succeeds.
void WorkspaceRecords::save() const {
  if (auto st = base::atomic_write(file_, base::json::to_compact(data_), 0600); !st)
    base::diag("local-backend", "saving {} failed: {}", file_.string(), st.error().chain());
}

Json WorkspaceRecords::list(const std::string& account) const {
  std::lock_guard lock(mu_);
  std::vector<std::pair<std::int64_t, Json>> found;
  if (auto it = data_.find(account); it != data_.end()) {
    for (const auto& [id, ws] : it->items())
      found.emplace_back(ws.value("registered_at_ms", std::int64_t{0}),
                         Json{{"workspace_uuid", id},
                              {"name", ws.value("name", "")},
                              {"deleted", ws.value("deleted", false)}});
  }
  std::ranges::stable_sort(found, {}, &std::pair<std::int64_t, Json>::first);
  Json out = Json::array();
  for (auto& [at, ws] : found) out.push_back(std::move(ws));
  return out;
}

void WorkspaceRecords::register_workspace(const std::string& account, const std::string& workspace,
                                          const std::string& name) {
  std::lock_guard lock(mu_);
  Json& ws = data_[account][workspace];
  // registered_at_ms marks a record as already made; a repeated registration then changes the name
  // alone and keeps the rows and the deleted mark.
  if (!ws.contains("registered_at_ms")) {
    ws["registered_at_ms"] = base::clock().now_unix_ms();
    ws["deleted"] = false;
    ws["rows"] = Json::object();
  }
  ws["name"] = name;
  save();
}

void WorkspaceRecords::delete_workspace(const std::string& account, const std::string& workspace) {
  std::lock_guard lock(mu_);
  Json& ws = data_[account][workspace];
  // Without this time a later register_workspace would take the record for new and clear the
  // deleted mark. last_stamp is left alone, so stamps keep rising if rows arrive again.
  if (!ws.contains("registered_at_ms")) ws["registered_at_ms"] = base::clock().now_unix_ms();
  ws["deleted"] = true;
  ws["rows"] = Json::object();
  save();
}

bool WorkspaceRecords::is_deleted(const std::string& account, const std::string& workspace) const {
  std::lock_guard lock(mu_);
  auto a = data_.find(account);
  if (a == data_.end()) return false;
  auto ws = a->find(workspace);
  return ws != a->end() && ws->value("deleted", false);
}

Ownership WorkspaceRecords::ownership(const std::string& account,
                                       const std::string& workspace) const {
  std::lock_guard lock(mu_);
  Ownership found = Ownership::Unknown;
  for (const auto& [holder, workspaces] : data_.items()) {
    if (!workspaces.is_object() || !workspaces.contains(workspace)) continue;
    if (holder == account) return Ownership::Mine;
    // No return yet, since two accounts may hold the same id: if A and B both do and B asks, the
    // scan passes A and still ends in Mine.
    found = Ownership::Others;
  }
  return found;
}

// Gives the whole workspace record, not just its rows, creating what is missing. The pointer leads
// into data_, so use it only under mu_.
Json* WorkspaceRecords::workspace_rows(const std::string& account, const std::string& workspace) {
  Json& ws = data_[account][workspace];
  if (!ws.contains("registered_at_ms")) {
    // Rows may arrive before the registration does; the name follows it.
    ws["registered_at_ms"] = base::clock().now_unix_ms();
    ws["deleted"] = false;
    ws["name"] = "";
  }
  if (!ws.contains("rows")) ws["rows"] = Json::object();
  return &ws;
}

std::int64_t WorkspaceRecords::next_stamp(Json& ws) {
  const std::int64_t last = ws.value("last_stamp", std::int64_t{0});
  // With last at 1000, a clock reading 1000, or set back to 900, gives 1001; a clock at 5000 gives
  // 5000.
  const std::int64_t stamp = std::max(base::clock().now_unix_ms(), last + 1);
  ws["last_stamp"] = stamp;
  return stamp;
}

std::int64_t WorkspaceRecords::upsert(const std::string& account, const std::string& workspace,
                                      const std::vector<RowUpdate>& rows) {
  std::lock_guard lock(mu_);
  Json& ws = *workspace_rows(account, workspace);
  const std::int64_t stamp = next_stamp(ws);
  for (const auto& row : rows)
    ws["rows"][row.relpath] =
        Json{{"size", row.size}, {"updated_at_ms", stamp}, {"deleted", false}};
  save();
  return stamp;
}

Json WorkspaceRecords::rows(const std::string& account, const std::string& workspace) const {
  std::lock_guard lock(mu_);
  Json out = Json::array();
  auto a = data_.find(account);
  if (a == data_.end()) return out;
  auto ws = a->find(workspace);
  if (ws == a->end() || !ws->contains("rows")) return out;
  for (const auto& [relpath, row] : (*ws)["rows"].items())
    out.push_back(Json{{"relpath", relpath},
                       {"size", row["size"]},
                       {"updated_at_ms", row["updated_at_ms"]},
                       {"deleted", row["deleted"]}});
  return out;
}

std::vector<std::string> WorkspaceRecords::mark_deleted(const std::string& account,
                                                        const std::string& workspace,
                                                        const std::vector<std::string>& prefixes) {
  std::lock_guard lock(mu_);
  Json& ws = *workspace_rows(account, workspace);
  std::vector<std::string> marked;
  const std::int64_t stamp = next_stamp(ws);
  for (auto& [relpath, row] : ws["rows"].items()) {
    // "docs/" covers "docs/a.txt" but not "docs2/a.txt"; "docs" covers only the row of exactly
    // that name.
    const bool covered = std::ranges::any_of(prefixes, [&, relpath = relpath](const std::string& p) {
      return p.ends_with('/') ? relpath.starts_with(p) : relpath == p;
    });
    // A row deleted earlier keeps its old stamp and stays out of the result, so the delete-prefix
    // route does not broadcast it again.
    if (!covered || row.value("deleted", false)) continue;
    row["deleted"] = true;
    row["updated_at_ms"] = stamp;
    marked.push_back(relpath);
  }
  save();
  return marked;
}

bool WorkspaceRecords::row_deleted(const std::string& account, const std::string& workspace,
                                   const std::string& relpath) const {
  std::lock_guard lock(mu_);
  auto a = data_.find(account);
  if (a == data_.end()) return false;
  auto ws = a->find(workspace);
  if (ws == a->end() || !ws->contains("rows")) return false;
  auto row = (*ws)["rows"].find(relpath);
  return row != (*ws)["rows"].end() && row->value("deleted", false);
}

// An empty relpath gives the workspace's own prefix; its closing "/" keeps a deletion under "w1"
// from reaching "w10".
std::string sync_object_key(const std::string& account, const std::string& workspace,
                            const std::string& relpath) {
  return account_key_part(account) + "/" + workspace + "/" + relpath;
}

bool is_acceptable_relpath(std::string_view relpath) {
  if (relpath.empty() || relpath.front() == '/') return false;
  if (relpath.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const auto slash = relpath.find('/', start);
    // On the last component slash is npos and the count is huge, which substr cuts to the end of
    // the text. For "a/" that leaves an empty part at start 2, so a trailing "/" is refused.
    const auto part = relpath.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace localbackend

/*
 * Lists the account's workspaces and registers local ones with the backend. Registration checks
 * the session and a process-wide set of accepted ids, sends the id with its display name, and adds
 * the id to the set only after a successful reply. The other entry points wrap that call, one on a
 * detached thread and one behind a check for user files.
 */
#include "app/sync/cloud_workspaces.h"

#include <mutex>
#include <set>
#include <thread>

#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "app/workspaces.h"
#include "base/json.h"
#include "base/log.h"
#include "base/tree_walk.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

// Only the id is required; a missing name stays empty and a missing deleted flag stays false.
void read_json(const base::json::Obj& o, CloudWorkspace& w) {
  o.req("workspace_uuid", w.workspace_uuid);
  o.opt("name", w.name);
  o.opt("deleted", w.deleted);
}

namespace {

struct WorkspacesResp {
  std::vector<CloudWorkspace> workspaces;
};

void read_json(const base::json::Obj& o, WorkspacesResp& r) {
  o.req("workspaces", r.workspaces);
}

// Ids the backend accepted in this process; never shrinks, so each workspace
// is registered at most once per run.
std::mutex registered_mu;
// Never destroyed: sync's detached threads may still reach it while the process exits.
std::set<std::string, std::less<>>& registered = *new std::set<std::string, std::less<>>;

// symlink_status does not follow links, so a folder that is itself a link gives false, as does a
// missing one. After the first regular file, found stays true and no further folder is entered.
bool folder_has_regular_file(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
  bool found = false;
  base::walk_tree(folder, [&](const fs::path&, const struct stat& st) {
    found = found || S_ISREG(st.st_mode);
    return found ? base::Into::PassOver : base::Into::Descend;
  });
  return found;
}

}  // namespace

bool workspace_has_files(const fs::path& workspace_folder) {
  for (const char* sub : {"original-videos", "clips", "images", "audios"})
    if (folder_has_regular_file(workspace_folder / sub)) return true;
  return false;
}

base::Result<std::vector<CloudWorkspace>> parse_workspaces_reply(std::string_view body) {
  auto parsed = base::json::read_record<WorkspacesResp>(body);
  if (!parsed.ok()) return base::Error("parse workspaces response");
  return std::move(parsed->workspaces);
}

base::Result<std::vector<CloudWorkspace>> list_cloud_workspaces() {
  auto body = post_sync_call("/api/workspaces/list", "list workspaces", "{}");
  if (!body.ok()) return body.error();
  return parse_workspaces_reply(*body);
}

// Takes the lock itself, so it must not be called with registered_mu held: the mutex is not
// recursive.
bool is_registered_workspace(std::string_view workspace_id) {
  std::lock_guard lock(registered_mu);
  return registered.contains(workspace_id);
}

void register_workspace(std::string_view workspace_id) {
  if (!load_session()) return;
  if (is_registered_workspace(workspace_id)) return;
  std::string name = read_workspace_name(workspace_id);
  // A name that is empty or only whitespace is replaced by the id, so the backend gets a name that
  // is not blank.
  if (base::text::trim(name).empty()) name = std::string(workspace_id);
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object().field("workspace_uuid", workspace_id).field("name", name).end_object();
  const std::string what = "register " + std::string(workspace_id);
  auto reply = post_sync_call("/api/workspaces/register", what, body.take());
  if (!reply.ok()) {
    base::diag("sync", "{}", reply.error().message());
    // The id stays out of the set, which is what lets a later call send it again.
    return;
  }
  base::diag("sync", "registered workspace {}", workspace_id);
  // Locked only now, not while the request travels, so is_registered_workspace never waits for the
  // network.
  std::lock_guard lock(registered_mu);
  registered.emplace(workspace_id);
}

void spawn_register_workspace(std::string workspace_id) {
  // The thread owns its copy of the id, because the caller's string may be gone before it runs.
  std::thread([id = std::move(workspace_id)] { register_workspace(id); }).detach();
}

void register_if_has_files(std::string workspace_id, fs::path workspace_folder) {
  // Both the folder walk and the request run on the calling thread.
  if (workspace_has_files(workspace_folder)) register_workspace(workspace_id);
}

}  // namespace tv

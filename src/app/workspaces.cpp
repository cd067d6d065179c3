#include "app/workspaces.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <tuple>

#include "app/record_file.h"
#include "app/record_writes.h"
#include "app/removed_workspaces.h"
#include "app/session.h"
#include "app/tree_size_watch.h"
#include "app/user_prefs_file.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/tree_walk.h"
#include "base/unicode.h"

namespace tv {
namespace {

constexpr std::string_view kAppSupportRel = "Library/Application Support/Tessarvolde";
// How long a switch waits for the saves of the workspace being left.
constexpr std::chrono::milliseconds kSwitchWriteBound{2000};

struct WorkspaceMeta {
  std::string name;
};

void read_json(const base::json::Obj& o, WorkspaceMeta& m) {
  o.req("name", m.name);
}

void write_json(base::json::Writer& w, const WorkspaceMeta& m) {
  w.begin_object().field("name", m.name).end_object();
}

base::Status mkdirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  return base::ok_status();
}

base::Error invalid_id(std::string_view id) {
  return base::make_error("invalid workspace id: {}", id);
}

// Birth time of the entry itself (a link is not followed); the epoch when the
// file system does not record one.
std::pair<std::int64_t, std::int64_t> birth_time(const fs::path& p) {
  struct statx stx {};
  if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0 ||
      !(stx.stx_mask & STATX_BTIME))
    return {0, 0};
  return {stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec};
}

std::optional<std::string> preferred_workspace_id();

// Whether a folder this process deleted, found again, is left out of the
// listings. One made current again since is a workspace once more; any other
// was made by a writer that still held the old current workspace, and is
// removed again.
bool passed_over_as_removed(const std::string& id, const fs::path& folder) {
  const RemovalState state = workspace_removal_state(folder);
  if (state == RemovalState::none) return false;
  if (state == RemovalState::removing) return true;  // its deletion is under way
  if (preferred_workspace_id() == id) {
    note_workspace_kept(folder);
    return false;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  base::diag("workspace", "{} was made again after its deletion: {}", id,
             ec ? "removing it failed: " + ec.message() : std::string("removed"));
  return true;
}

// Workspace folders directly in `workspaces`, in directory order.
std::vector<std::pair<std::string, fs::path>> workspace_folders() {
  std::vector<std::pair<std::string, fs::path>> out;
  auto root = app_support_dir();
  if (!root.ok()) return out;
  const fs::path dir = *root / "workspaces";
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    const std::string name = p.filename().string();
    std::error_code dir_ec;
    if (!fs::is_directory(p, dir_ec)) continue;
    if (!base::text::is_valid_utf8(name) || !is_workspace_id(name)) continue;
    if (passed_over_as_removed(name, p)) continue;
    out.emplace_back(name, p);
  }
  return out;
}

// The `current_workspace` preference when it is usable as a folder name.
std::optional<std::string> preferred_workspace_id() {
  const base::json::Json prefs = read_user_prefs_value();
  if (!prefs.is_object()) return std::nullopt;
  auto it = prefs.find("current_workspace");
  if (it == prefs.end() || !it->is_string()) return std::nullopt;
  const std::string raw = it->get<std::string>();
  const std::string id(base::text::trim(raw));
  // A hand-edited or synced value such as ".." must never become a path.
  if (!base::is_single_component(id)) return std::nullopt;
  return id;
}

// Sets `current_workspace` and keeps every other key of the file.
base::Status record_current_workspace(const std::string& id) {
  return update_user_prefs([&](base::json::Json& prefs) {
    prefs["current_workspace"] = id;
    return true;
  });
}

std::string clean_workspace_id(std::string_view raw) {
  std::string_view s = base::text::trim(raw);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  std::string out;
  for (char c : s)
    if (c != '/' && c != '\\' && c != '\0') out += c;
  return std::string(base::text::trim(out));
}

}  // namespace

bool is_workspace_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

base::Result<fs::path> app_support_dir() {
  auto home = base::home_dir();
  if (!home || !base::text::is_valid_utf8(home->string())) return base::Error("HOME not set");
  fs::path dir = *home / kAppSupportRel;
  TV_TRY(mkdirs(dir));
  return dir;
}

base::Result<fs::path> workspace_dir() {
  const std::string id = current_workspace_id();
  if (id.empty()) return base::Error(std::string(kNoWorkspaceError));
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  fs::path dir = *root / "workspaces" / id;
  TV_TRY(mkdirs(dir));
  return dir;
}

base::Result<fs::path> workspace_preferences_file(std::string_view name) {
  auto workspace = workspace_dir();
  if (!workspace) return workspace.error();
  const fs::path folder = *workspace / "preferences";
  TV_TRY(mkdirs(folder));
  return folder / std::string(name);
}

std::string existing_current_workspace_id() {
  if (auto id = preferred_workspace_id()) return *id;
  auto listed = list_workspaces();
  if (!listed.empty()) return listed.front().id;
  return {};
}

namespace {

// Held while a default workspace is made: the window and the sync threads
// ask at the same moment on a fresh install, and only one may make it.
std::mutex& default_creation_mutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

std::string current_workspace_id() {
  if (std::string id = existing_current_workspace_id(); !id.empty()) return id;
  if (!load_session()) return {};
  std::lock_guard lock(default_creation_mutex());
  if (std::string id = existing_current_workspace_id(); !id.empty()) return id;
  return create_default_workspace();
}

MintedWorkspace mint_default_workspace() {
  std::lock_guard lock(default_creation_mutex());
  MintedWorkspace out;
  out.previous = existing_current_workspace_id();
  out.minted = create_default_workspace();
  return out;
}

std::vector<WorkspaceEntry> list_workspaces() {
  struct Row {
    std::pair<std::int64_t, std::int64_t> born;
    WorkspaceEntry entry;
  };
  std::vector<Row> rows;
  for (auto& [id, path] : workspace_folders())
    rows.push_back({birth_time(path), {id, read_workspace_name(id)}});
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.born, a.entry.id) < std::tie(b.born, b.entry.id);
  });
  std::vector<WorkspaceEntry> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(std::move(r.entry));
  return out;
}

std::vector<std::string> workspace_ids_on_disk() {
  std::vector<std::string> out;
  for (auto& [id, path] : workspace_folders()) out.push_back(id);
  return out;
}

std::vector<std::string> known_workspace_ids() {
  std::vector<std::string> ids;
  for (auto& w : list_workspaces()) ids.push_back(w.id);
  const std::string current = current_workspace_id();
  // Signed out there is no current id; an empty one names no workspace.
  if (!current.empty() && std::find(ids.begin(), ids.end(), current) == ids.end())
    ids.push_back(current);
  return ids;
}

base::Status set_current_workspace(std::string_view raw_id) {
  const std::string id = clean_workspace_id(raw_id);
  if (id.empty()) return base::Error("workspace id can't be empty");
  if (!base::is_single_component(id)) return invalid_id(id);
  // Edits made in the workspace being left land there before the switch:
  // its sync stops looking at it once another one is current.
  if (!drain_record_writes(kSwitchWriteBound))
    base::diag("workspace", "record saves still running at the switch");
  TV_TRY(record_current_workspace(id));
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  note_workspace_kept(*root / "workspaces" / id);
  TV_TRY(mkdirs(*root / "workspaces" / id));
  bump_workspace_revision();
  return base::ok_status();
}

std::string create_default_workspace() {
  const std::string id = base::uuid_v4();
  if (auto st = write_workspace_name(id, kDefaultWorkspaceName); !st.ok())
    base::diag("workspace", "default workspace {}: {}", id, st.error().chain());
  if (auto st = record_current_workspace(id); !st.ok())
    base::diag("workspace", "default workspace {}: {}", id, st.error().chain());
  bump_workspace_revision();
  return id;
}

base::Result<std::string> create_workspace(std::string_view name) {
  const std::string trimmed(base::text::trim(name));
  if (trimmed.empty()) return base::Error("workspace name can't be empty");
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  const std::string id = base::uuid_v4();
  TV_TRY(mkdirs(*root / "workspaces" / id));
  TV_TRY(write_workspace_name(id, trimmed));
  return id;
}

base::Status delete_workspace(std::string_view id_view) {
  const std::string id(id_view);
  // Only a well-formed id names exactly one workspace folder: "" or ".." would
  // name `workspaces` or the whole application-support folder.
  if (!is_workspace_id(id)) return invalid_id(id);
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  const fs::path workspaces = *root / "workspaces";
  const fs::path dir = workspaces / id;
  if (!base::is_direct_child(workspaces, dir)) return invalid_id(id);

  if (id == current_workspace_id()) {
    std::string next;
    for (auto& w : list_workspaces()) {
      if (w.id != id) {
        next = w.id;
        break;
      }
    }
    if (next.empty()) {
      auto created = create_workspace(kDefaultWorkspaceName);
      if (!created.ok()) return created.error();
      next = *created;
    }
    TV_TRY(set_current_workspace(next));
  }

  // A save landing after the removal would bring part of the folder back.
  wait_for_record_writes(dir);
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(dir, ec));
  base::diag("workspace", "delete {}: dir={} exists={}", id, dir.string(), exists);
  if (exists) {
    note_workspace_removing(dir);
    fs::remove_all(dir, ec);
    if (ec) {
      note_workspace_kept(dir);
      return base::Error::from_errno("rm -r " + dir.string(), ec.value());
    }
    std::error_code still_ec;
    base::diag("workspace", "delete {}: remove_dir_all done, still_exists={}", id,
               fs::exists(fs::symlink_status(dir, still_ec)));
  }
  note_workspace_removed(dir);
  fs::remove(*root / "workspace-sync" / (id + ".json"), ec);
  bump_workspace_revision();
  return base::ok_status();
}

base::Status adopt_workspace_folder(std::string_view id, std::string_view name) {
  if (!is_workspace_id(id)) return base::make_error("not a uuid: {}", id);
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  note_workspace_kept(*root / "workspaces" / std::string(id));
  TV_TRY(mkdirs(*root / "workspaces" / std::string(id)));
  const std::string trimmed(base::text::trim(name));
  if (!trimmed.empty()) return write_workspace_name(id, trimmed);
  return write_workspace_name(id, read_workspace_name(id));
}

namespace {

// `workspace.json` of a workspace whose folder is neither made nor required.
base::Result<fs::path> existing_workspace_json(std::string_view id) {
  if (!base::is_single_component(id)) return invalid_id(id);
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  return *root / "workspaces" / std::string(id) / "workspace.json";
}

// Writes the name unless the file holds exactly that text already. Makes no
// folder: the write fails when the workspace's folder is gone.
base::Status save_workspace_name(const fs::path& file, std::string_view name) {
  const std::string text = base::json::to_pretty(WorkspaceMeta{std::string(name)});
  if (auto current = base::read_file(file); current.ok() && *current == text)
    return base::ok_status();
  return save_record_file(file, text, [](std::string_view stored) {
    return base::json::read_record<WorkspaceMeta>(stored).ok();
  });
}

}  // namespace

base::Result<fs::path> workspace_json_path(std::string_view id) {
  auto file = existing_workspace_json(id);
  if (!file.ok()) return file.error();
  TV_TRY(mkdirs(file->parent_path()));
  return file;
}

std::string read_workspace_name(std::string_view id) {
  // Reading never makes the folder: a switcher or a sync pass that listed a
  // workspace just before it was deleted would bring it back as an empty
  // ghost, named by its id, which the next upload would carry to the cloud.
  auto path = existing_workspace_json(id);
  if (!path.ok()) return std::string(id);
  auto text = base::read_file(*path);
  if (!text.ok()) return std::string(id);
  auto meta = base::json::read_record<WorkspaceMeta>(*text);
  if (!meta.ok() || base::text::trim(meta->name).empty()) return std::string(id);
  return meta->name;
}

base::Status write_workspace_name(std::string_view id, std::string_view name) {
  auto path = workspace_json_path(id);
  if (!path.ok()) return path.error();
  return save_workspace_name(*path, name);
}

base::Status refresh_workspace_name(std::string_view id) {
  auto path = existing_workspace_json(id);
  if (!path.ok()) return path.error();
  return save_workspace_name(*path, read_workspace_name(id));
}

void move_into_workspace(const fs::path& base, std::string_view entry, const fs::path& target) {
  const fs::path source = base / std::string(entry);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(source, ec))) return;
  fs::rename(source, target, ec);
  if (ec)
    base::diag("workspace", "move {} -> {} failed: {}", source.string(), target.string(),
               ec.message());
}

std::map<std::string, std::uint64_t> measure_workspace_sizes() {
  std::map<std::string, std::uint64_t> sizes;
  auto root = app_support_dir();
  for (const std::string& id : known_workspace_ids()) {
    std::uint64_t bytes = 0;
    std::error_code ec;
    if (root.ok() && base::is_single_component(id)) {
      const fs::path dir = *root / "workspaces" / id;
      if (fs::exists(dir, ec)) bytes = dir_size_bytes(dir);
    }
    sizes[id] = bytes;
  }
  return sizes;
}

std::optional<std::uint64_t> workspaces_disk_usage() {
  auto root = app_support_dir();
  if (!root.ok()) return std::nullopt;
  // One watch for the process: the sidebar, the Storage tab and the quota
  // check all ask, every few seconds, and an unchanged tree costs nothing.
  static std::mutex mu;
  static std::unique_ptr<TreeSizeWatch> kept;
  const fs::path dir = *root / "workspaces";
  std::lock_guard lock(mu);
  if (!kept || kept->root() != dir) kept = std::make_unique<TreeSizeWatch>(dir);
  return kept->total();
}

std::uint64_t dir_size_bytes(const fs::path& dir) {
  std::uint64_t total = 0;
  base::walk_tree(dir, [&](const fs::path&, const struct stat& st) {
    if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
    return base::Into::Descend;
  });
  return total;
}

}  // namespace tv

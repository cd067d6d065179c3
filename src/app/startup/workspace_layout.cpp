#include "app/startup/workspace_layout.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "app/record_file.h"
#include "app/user_prefs_file.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

constexpr const char* kWorkspaceDirName = "workspaces";

struct MigratedSlug {
  std::string slug;
  std::string id;
  std::string name;
};

bool is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

// Adds `keys` to the preferences, keeping the others: a missing or damaged
// file gives an empty object (the damaged file is kept aside when it is
// replaced). The obsolete `workspaces` key goes, as in the slug pass.
void add_prefs(const Json& keys) {
  (void)update_user_prefs([&](Json& prefs) {
    prefs.erase("workspaces");
    prefs.update(keys);
    return true;
  });
}

std::string choose_slug_name(const std::string& slug, const std::string& id) {
  const std::string stored(base::text::trim(read_workspace_name(id)));
  if (!stored.empty() && stored != id) return stored;
  if (slug == "my-workspace") return std::string(kDefaultWorkspaceName);
  return slug;
}

void migrate_slug_folders(const fs::path& workspaces) {
  std::vector<MigratedSlug> migrated;
  std::error_code ec;
  for (fs::directory_iterator it(workspaces, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    // Links are never followed out of the folder, and hidden entries
    // (temporaries of other writers) are not workspaces.
    std::error_code sec;
    if (!fs::is_directory(fs::symlink_status(entry, sec))) continue;
    if (name.empty() || name.front() == '.' || !base::text::is_valid_utf8(name)) continue;
    if (is_workspace_id(name)) {
      if (!base::exists_no_follow(entry / "workspace.json")) (void)write_workspace_name(name, name);
      continue;
    }
    const std::string id = base::uuid_v4();
    const fs::path target = workspaces / id;
    std::error_code rec;
    fs::rename(entry, target, rec);
    if (rec) {
      base::diag("workspace", "migrate {} -> {} failed: {}", entry.string(), target.string(),
                 rec.message());
      continue;
    }
    const std::string display = choose_slug_name(name, id);
    if (auto written = write_workspace_name(id, display); !written.ok())
      base::diag("workspace", "migrate write workspace.json {}: {}", id, written.error().chain());
    migrated.push_back({name, id, display});
    base::diag("workspace", "migrated slug '{}' → uuid folder", name);
  }

  // A current workspace named by its old slug follows it to its new id, and
  // the obsolete `workspaces` key goes; an untouched file is not rewritten.
  (void)update_user_prefs([&](Json& prefs) {
    bool changed = prefs.erase("workspaces") > 0;
    const auto current = prefs.find("current_workspace");
    if (current == prefs.end() || !current->is_string()) return changed;
    const std::string current_slug = current->get<std::string>();
    for (const auto& m : migrated) {
      if (m.slug != current_slug) continue;
      *current = m.id;
      return true;
    }
    return changed;
  });
}

// Moves one legacy item unless it is a symbolic link: a link moved into the
// workspace would lead every later pass out of it.
void move_legacy_item(const fs::path& root, std::string_view entry, const fs::path& target) {
  if (is_link(root / std::string(entry))) {
    base::diag("workspace", "migrate: left symbolic link {} in place",
               (root / std::string(entry)).string());
    return;
  }
  move_into_workspace(root, entry, target);
}

// Splits a legacy `preferences/ui.json` between the app-wide preferences and
// the new workspace's own `ui.json`. An unreadable file is left where it is.
void split_legacy_ui_json(const fs::path& legacy_prefs, const fs::path& workspace_prefs,
                          const std::string& id) {
  const fs::path ui = legacy_prefs / "ui.json";
  if (!base::exists_no_follow(ui)) return;
  if (is_link(ui)) {
    base::diag("workspace", "migrate: left symbolic link {} in place", ui.string());
    return;
  }
  auto text = base::read_file(ui);
  auto parsed = text.ok() ? base::json::parse(*text) : base::Result<Json>(text.error());
  if (!parsed.ok()) {
    base::diag("workspace", "migrate: legacy ui.json left in place: {}", parsed.error().chain());
    return;
  }
  // The app-wide file keeps every key it already has.
  Json app = Json::object();
  Json workspace = Json::object();
  if (parsed->is_object()) {
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
      if (it.key() == "sidebar_width" || it.key() == "disk_quota_gb")
        app[it.key()] = it.value();
      else
        workspace[it.key()] = it.value();
    }
  }
  app["current_workspace"] = id;
  add_prefs(app);
  (void)save_record_file(workspace_prefs / "ui.json", base::json::to_pretty(workspace),
                         is_json_text);
  std::error_code ec;
  fs::remove(ui, ec);
}

void migrate_flat_layout(const fs::path& root, const fs::path& workspaces) {
  const std::string id = base::uuid_v4();
  const fs::path folder = workspaces / id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    base::diag("workspace", "migrate: mkdir {} failed: {}", folder.string(), ec.message());
    return;
  }
  // A fresh home makes its first workspace here too: a migration is only
  // told of when there is something to move.
  constexpr const char* kLegacyItems[] = {"original-videos", "clips", "images", "logs.json",
                                          "post-prompt.json"};
  const bool legacy = base::exists_no_follow(root / "preferences") ||
                      std::any_of(std::begin(kLegacyItems), std::end(kLegacyItems),
                                  [&](const char* item) { return base::exists_no_follow(root / item); });
  if (legacy) base::diag("workspace", "migrating legacy flat layout into {}", folder.string());
  if (auto written = write_workspace_name(id, kDefaultWorkspaceName); !written.ok())
    base::diag("workspace", "migrate: write workspace.json failed: {}", written.error().chain());

  for (const char* item : kLegacyItems) move_legacy_item(root, item, folder / item);

  const fs::path legacy_prefs = root / "preferences";
  if (!base::exists_no_follow(legacy_prefs)) {
    // The other app-wide preferences stay; only the current workspace is new.
    add_prefs(Json{{"current_workspace", id}});
    return;
  }
  if (is_link(legacy_prefs)) {
    base::diag("workspace", "migrate: left symbolic link {} in place", legacy_prefs.string());
    return;
  }
  const fs::path workspace_prefs = folder / "preferences";
  fs::create_directories(workspace_prefs, ec);
  const fs::path legacy_session = legacy_prefs / "session.json";
  if (base::exists_no_follow(legacy_session) && !is_link(legacy_session)) {
    std::error_code rec;
    fs::rename(legacy_session, root / "tessarvolde-session.json", rec);
    if (rec) base::diag("workspace", "migrate tessarvolde-session.json: {}", rec.message());
  }
  move_legacy_item(root, "preferences/favorites.json", workspace_prefs / "favorites.json");
  split_legacy_ui_json(legacy_prefs, workspace_prefs, id);
  fs::remove(legacy_prefs, ec);  // only when empty
}

}  // namespace

void migrate_workspace_layout(const fs::path& app_support) {
  const fs::path workspaces = app_support / kWorkspaceDirName;
  if (base::exists_no_follow(workspaces))
    migrate_slug_folders(workspaces);
  else
    migrate_flat_layout(app_support, workspaces);
}

}  // namespace tv

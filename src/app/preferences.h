#pragma once
// App-wide preferences (`user-preferences.json`) and the current workspace's
// preferences (`preferences/ui.json`). Readers never fail: a missing or damaged
// file gives every field absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace tv {

struct RootPrefs {
  std::optional<std::uint32_t> sidebar_width;
  std::optional<std::uint32_t> disk_quota_gb;
  std::optional<std::string> current_workspace;

  bool operator==(const RootPrefs&) const = default;
};

struct WorkspacePrefs {
  // The export format picked last, by its stored name: "Horizontal",
  // "Vertical" or "Square" (the clip modules own the enum; this module sits
  // below them and keeps the name).
  std::optional<std::string> latest_format;
  std::optional<std::string> post_prompt;

  bool operator==(const WorkspacePrefs&) const = default;
};

// True for the three stored export-format names.
bool is_export_format_name(std::string_view name);

void read_json(const base::json::Obj& o, RootPrefs& p);
void write_json(base::json::Writer& w, const RootPrefs& p);
void read_json(const base::json::Obj& o, WorkspacePrefs& p);
void write_json(base::json::Writer& w, const WorkspacePrefs& p);

RootPrefs read_root_prefs();
base::Status write_root_prefs(const RootPrefs& prefs);
// Changes `sidebar_width` alone, keeping every other key of the file as it
// stands; writes nothing when the file already holds that width.
base::Status save_sidebar_width(std::uint32_t width);
// The same for `disk_quota_gb`.
base::Status save_disk_quota_gb(std::uint32_t gb);

// "ui.json" in the current workspace's `preferences` folder (created).
base::Result<std::filesystem::path> workspace_prefs_path();
WorkspacePrefs read_workspace_prefs();
base::Status write_workspace_prefs(const WorkspacePrefs& prefs);

}  // namespace tv

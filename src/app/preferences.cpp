#include "app/preferences.h"

#include "app/record_file.h"
#include "app/user_prefs_file.h"
#include "app/workspaces.h"
#include "base/fs.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

template <class T>
T read_or_default(const base::Result<fs::path>& path) {
  if (!path.ok()) return T{};
  auto text = base::read_file(*path);
  if (!text.ok()) return T{};
  return base::json::read_record<T>(*text).value_or(T{});
}

template <class T>
base::Status save(const fs::path& path, const T& record) {
  return save_record_file(path, base::json::to_pretty(record), [](std::string_view stored) {
    return base::json::read_record<T>(stored).ok();
  });
}

}  // namespace

bool is_export_format_name(std::string_view name) {
  return name == "Horizontal" || name == "Vertical" || name == "Square";
}

void read_json(const base::json::Obj& o, RootPrefs& p) {
  // A width that is no 32-bit whole number (negative, fractional, huge, text)
  // counts as unsaved on its own: the current workspace and the quota beside
  // it must survive, or the next save of the width would erase them.
  try {
    o.opt("sidebar_width", p.sidebar_width);
  } catch (const base::json::ReadError&) {
    p.sidebar_width.reset();
  }
  // The same for the quota (negative, beyond 32 bits, quoted): the slider
  // shows its default and the next save writes a number in its place.
  try {
    o.opt("disk_quota_gb", p.disk_quota_gb);
  } catch (const base::json::ReadError&) {
    p.disk_quota_gb.reset();
  }
  o.opt("current_workspace", p.current_workspace);
}

void write_json(base::json::Writer& w, const RootPrefs& p) {
  w.begin_object()
      .field("sidebar_width", p.sidebar_width)
      .field("disk_quota_gb", p.disk_quota_gb)
      .field("current_workspace", p.current_workspace)
      .end_object();
}

void read_json(const base::json::Obj& o, WorkspacePrefs& p) {
  o.opt("latest_format", p.latest_format);
  if (p.latest_format && !is_export_format_name(*p.latest_format))
    throw base::json::ReadError("latest_format: unknown format");
  o.opt("post_prompt", p.post_prompt);
}

void write_json(base::json::Writer& w, const WorkspacePrefs& p) {
  w.begin_object()
      .field("latest_format", p.latest_format)
      .field("post_prompt", p.post_prompt)
      .end_object();
}

RootPrefs read_root_prefs() {
  return read_or_default<RootPrefs>(user_prefs_path());
}

base::Status write_root_prefs(const RootPrefs& prefs) {
  return replace_user_prefs_text(base::json::to_pretty(prefs), [](std::string_view stored) {
    return base::json::read_record<RootPrefs>(stored).ok();
  });
}

namespace {

// One key changed in place: every other key of the file, known or not, is
// written back as it stands, so a save never drops the current workspace.
base::Status save_root_number(const char* key, std::uint32_t value) {
  return update_user_prefs([&](base::json::Json& prefs) {
    auto it = prefs.find(key);
    if (it != prefs.end() && it->is_number_unsigned() && it->get<std::uint64_t>() == value)
      return false;
    prefs[key] = value;
    return true;
  });
}

}  // namespace

base::Status save_sidebar_width(std::uint32_t width) {
  return save_root_number("sidebar_width", width);
}

base::Status save_disk_quota_gb(std::uint32_t gb) {
  return save_root_number("disk_quota_gb", gb);
}

base::Result<fs::path> workspace_prefs_path() {
  return workspace_preferences_file("ui.json");
}

WorkspacePrefs read_workspace_prefs() {
  return read_or_default<WorkspacePrefs>(workspace_prefs_path());
}

base::Status write_workspace_prefs(const WorkspacePrefs& prefs) {
  if (prefs.latest_format && !is_export_format_name(*prefs.latest_format))
    return base::make_error("unknown export format: {}", *prefs.latest_format);
  auto path = workspace_prefs_path();
  if (!path.ok()) return path.error();
  return save(*path, prefs);
}

}  // namespace tv

#include "app/user_prefs_file.h"

#include <mutex>

#include "app/workspaces.h"
#include "base/fs.h"

namespace tv {

namespace {

constexpr std::string_view kPrefsFile = "user-preferences.json";

std::mutex& prefs_mutex() {
  // Never destroyed: detached jobs may still save while the process exits.
  static auto* mu = new std::mutex;
  return *mu;
}

// Only an object holds preferences: anything else in the file is kept aside
// before it is replaced, as a damaged file is.
bool holds_prefs_object(std::string_view stored) {
  auto value = base::json::parse(stored);
  return value.ok() && value->is_object();
}

}  // namespace

base::Result<std::filesystem::path> user_prefs_path() {
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  return *root / kPrefsFile;
}

base::json::Json read_user_prefs_value() {
  auto path = user_prefs_path();
  if (!path.ok()) return base::json::Json::object();
  auto text = base::read_file(*path);
  if (!text.ok()) return base::json::Json::object();
  auto value = base::json::parse(*text);
  if (!value.ok()) return base::json::Json::object();
  return std::move(value).value();
}

base::Status update_user_prefs(const UserPrefsChange& change) {
  auto path = user_prefs_path();
  if (!path.ok()) return path.error();
  std::lock_guard lock(prefs_mutex());
  base::json::Json prefs = read_user_prefs_value();
  // A file holding an array or a bare value cannot take a key: writing it
  // back unchanged would report a save that never happened.
  if (!prefs.is_object()) prefs = base::json::Json::object();
  if (!change(prefs)) return base::ok_status();
  return save_record_file(*path, base::json::to_pretty(prefs), holds_prefs_object);
}

base::Status replace_user_prefs_text(std::string_view text, const ReadableCheck& readable) {
  auto path = user_prefs_path();
  if (!path.ok()) return path.error();
  std::lock_guard lock(prefs_mutex());
  return save_record_file(*path, text, readable);
}

}  // namespace tv

#include "app/last_used.h"

#include <algorithm>
#include <mutex>

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

std::mutex& in_use_mutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& in_use_set() {
  // Never destroyed: a detached job may still use it while the process exits.
  static auto& s = *new std::set<std::string>;
  return s;
}

// Serialises every read-modify-write of the last-used file.
std::mutex& last_used_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

// The map from stored text; nothing when it is not an object of non-negative
// integers. A key given twice keeps its later value.
std::optional<LastUsedMap> parse_last_used(std::string_view text) {
  const auto j = base::json::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  LastUsedMap map;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.value().is_number_unsigned()) return std::nullopt;
    map[it.key()] = it.value().get<std::uint64_t>();
  }
  return map;
}

std::optional<std::string> workspace_relpath(const fs::path& file) {
  auto root = app_support_dir();
  if (!root.ok()) return std::nullopt;
  const fs::path base = *root / "workspaces";
  auto f = file.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++f) {
    // A trailing separator shows up as an empty last component.
    if (b->empty() && std::next(b) == base.end()) break;
    if (f == file.end() || *f != *b) return std::nullopt;
  }
  fs::path rest;
  for (; f != file.end(); ++f) rest /= *f;
  std::string text = rest.string();
  if (!base::text::is_valid_utf8(text)) return std::nullopt;
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.find('/') == std::string::npos) return std::nullopt;
  return text;
}

void mark_in_use(const fs::path& file) {
  auto rel = workspace_relpath(file);
  if (!rel) return;
  std::lock_guard g(in_use_mutex());
  in_use_set().insert(*rel);
}

void unmark_in_use(const fs::path& file) {
  auto rel = workspace_relpath(file);
  if (!rel) return;
  std::lock_guard g(in_use_mutex());
  in_use_set().erase(*rel);
}

std::set<std::string> in_use_paths() {
  std::lock_guard g(in_use_mutex());
  return in_use_set();
}

std::optional<fs::path> last_used_json_path() {
  auto root = app_support_dir();
  if (!root.ok()) return std::nullopt;
  const fs::path storage = *root / "storage";
  std::error_code ec;
  fs::create_directories(storage, ec);
  if (ec) return std::nullopt;
  const fs::path current = storage / "last-used.json";
  const fs::path older = storage / "access.json";
  if (fs::exists(fs::symlink_status(older, ec)) && !fs::exists(fs::symlink_status(current, ec)))
    fs::rename(older, current, ec);
  return current;
}

LastUsedMap read_last_used_map() {
  auto path = last_used_json_path();
  if (!path) return {};
  auto text = base::read_file(*path);
  if (!text.ok()) return {};
  return parse_last_used(*text).value_or(LastUsedMap{});
}

void touch_last_used(const fs::path& file) {
  auto rel = workspace_relpath(file);
  if (!rel) return;
  std::lock_guard g(last_used_lock());
  LastUsedMap map = read_last_used_map();
  map[*rel] = static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::clock().now_unix_secs()));
  auto path = last_used_json_path();
  if (!path) return;
  base::json::Json j = base::json::Json::object();
  for (const auto& [k, v] : map) j[k] = v;
  // A hint, not a record that must survive: lost in a power cut, eviction
  // falls back on the file's own modification time, which for a file just
  // fetched is the same moment. Waiting for the disk here cost each fetch as
  // much as the sync entry that must be flushed.
  (void)save_record_file(
      *path, base::json::to_pretty(j),
      [](std::string_view stored) { return parse_last_used(stored).has_value(); }, std::nullopt,
      base::Durability::Replaced);
}

}  // namespace tv

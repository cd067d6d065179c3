/*
 * Keeps deletion marks in one JSON record that maps each key to the second it was recorded. Adding
 * a key rewrites the whole map under the path's lock, while lookups read the file afresh without
 * taking it. Matching works on a key list fetched beforehand, so one read can serve many paths.
 */
#include "app/sync/tombstones.h"

#include <algorithm>

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Reads the record and also judges stored text for save_record_file, so both agree on what is
// readable.
std::optional<TombstoneMap> parse_tombstones(std::string_view text) {
  auto map = base::json::read_record<TombstoneMap>(text);
  if (!map.ok()) return std::nullopt;
  return std::move(map).value();
}

std::int64_t now_secs() {
  return std::max<std::int64_t>(0, base::clock().now_unix_secs());
}

}  // namespace

base::Result<fs::path> tombstones_path() {
  auto root = app_support_dir();
  if (!root.ok()) return root.error();
  const fs::path dir = *root / "workspace-sync";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  return dir / "tombstones.json";
}

TombstoneMap load_tombstones() {
  auto path = tombstones_path();
  if (!path.ok()) return {};
  auto text = base::read_file(*path);
  if (!text.ok()) return {};
  return parse_tombstones(*text).value_or(TombstoneMap{});
}

std::vector<std::string> active_tombstones() {
  const std::int64_t now = now_secs();
  std::vector<std::string> keys;
  // A key recorded at second 1000 still counts at 2799 and no longer at 2800.
  for (const auto& [key, at] : load_tombstones())
    if (now - at < kTombstoneTtlSecs) keys.push_back(key);
  return keys;
}

// Matching ignores folder boundaries: the key "clips/a" also covers "clips/ab/x.mp4".
bool is_tombstoned(std::string_view relpath, const std::vector<std::string>& active_keys) {
  return std::ranges::any_of(active_keys, [&](const std::string& key) {
    // An empty key would match every path: it names nothing the user deleted.
    return !key.empty() && relpath.find(key) != std::string_view::npos;
  });
}

void add_tombstone(std::string_view key) {
  const std::int64_t now = now_secs();
  if (auto path = tombstones_path(); path.ok()) {
    // Deletions on different threads must not drop each other's tombstones.
    auto lock = base::lock_path(*path);
    // Loaded only once the lock is held, since a map read earlier could miss another thread's
    // addition.
    TombstoneMap map = load_tombstones();
    std::erase_if(map, [&](const auto& entry) { return now - entry.second >= kTombstoneTtlSecs; });
    // Deleting the same key again restarts its 1800 seconds.
    map[std::string(key)] = now;
    (void)save_record_file(*path, base::json::to_pretty(map), [](std::string_view stored) {
      return parse_tombstones(stored).has_value();
    });
  }
  base::diag("sync", "tombstoned {} \u2014 won't re-pull for {}s", key, kTombstoneTtlSecs);
}

}  // namespace tv

/*
 * Stores collections and favourites as JSON files, one per collection kind and one for favourites.
 * Loads go through read_value, which turns a damaged file into an empty value; saves go through
 * save_value, which passes along a check that stored text still reads as the same type. The plain
 * load and save calls look up the workspace path each time, while the savers pair that lookup with
 * the _to variants, which write to the path they are given.
 */
#include "app/collections.h"

#include <system_error>

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Reading through a vector lets a file that lists an id twice load normally: the set keeps one
// copy, and whatever out held before is replaced.
void read_id_set(const base::json::Obj& o, std::string_view key, std::set<std::string>& out) {
  std::vector<std::string> ids;
  o.opt(key, ids);
  out = std::set<std::string>(ids.begin(), ids.end());
}

// A std::set iterates in sorted order, so equal sets give the same array whatever order the ids
// were added in.
void write_id_set(base::json::Writer& w, std::string_view key, const std::set<std::string>& ids) {
  w.key(key);
  w.begin_array();
  for (const auto& id : ids) w.value(id);
  w.end_array();
}

// Nothing when the file is missing; empty when it is damaged (unreadable as a
// record, too large, or not a regular file), without consulting anything else.
template <class T>
std::optional<T> read_value(const fs::path& path) {
  auto bytes = base::read_file(path);
  if (!bytes) return base::is_missing_file(bytes.error()) ? std::nullopt : std::optional<T>(T{});
  auto value = base::json::read_record<T>(*bytes);
  if (!value) return T{};
  return std::move(value).value();
}

template <class T>
base::Status save_value(const base::Result<fs::path>& path, const T& value) {
  // Taking the path as a Result lets callers pass a lookup straight in; its error comes back
  // before anything is written.
  if (!path) return path.error();
  return save_record_file(*path, base::json::to_pretty(value), [](std::string_view text) {
    return base::json::read_record<T>(text).ok();
  });
}

// Favourites kept before workspaces existed; read as a fallback, never written.
std::optional<fs::path> legacy_favorites_path() {
  const char* home = std::getenv("HOME");
  if (!home || !base::text::is_valid_utf8(home)) return std::nullopt;
  return fs::path(home) / "Library/Application Support/Tessarvolde/users/favorites.json";
}

}  // namespace

void write_json(base::json::Writer& w, const Collection& c) {
  w.begin_object();
  w.field("uuid", c.uuid);
  w.field("name", c.name);
  write_id_set(w, "members", c.members);
  w.end_object();
}

void read_json(const base::json::Obj& o, Collection& c) {
  // The id and name are required, while members are optional. If the list cannot be read as a
  // record, read_value gives no collections at all, not the readable part.
  o.req("uuid", c.uuid);
  o.req("name", c.name);
  read_id_set(o, "members", c.members);
}

void write_json(base::json::Writer& w, const Favorites& f) {
  w.begin_object();
  write_id_set(w, "videos", f.videos);
  write_id_set(w, "clips", f.clips);
  write_id_set(w, "images", f.images);
  w.end_object();
}

void read_json(const base::json::Obj& o, Favorites& f) {
  read_id_set(o, "videos", f.videos);
  read_id_set(o, "clips", f.clips);
  read_id_set(o, "images", f.images);
}

std::string_view collections_file_name(CollectionKind kind) {
  switch (kind) {
    case CollectionKind::Images:
      return "images_collections.json";
    case CollectionKind::Clips:
      return "clips_collections.json";
    // Videos leaves the switch for the final return, so a value outside the enum also gets the
    // videos name.
    case CollectionKind::Videos:
      break;
  }
  return "videos_collections.json";
}

Collection new_collection(std::string_view name) {
  return Collection{base::uuid_v4(), std::string(name), {}};
}

base::Result<fs::path> collections_json_path(CollectionKind kind) {
  return workspace_preferences_file(collections_file_name(kind));
}

base::Result<fs::path> favorites_path() {
  return workspace_preferences_file("favorites.json");
}

bool collection_has_member(const std::vector<Collection>& collections,
                           std::string_view collection_id, std::string_view item_id) {
  for (const auto& c : collections)
    if (c.uuid == collection_id) return c.members.contains(std::string(item_id));
  return false;
}

std::vector<Collection> load_collections(CollectionKind kind) {
  auto path = collections_json_path(kind);
  if (!path) return {};
  return read_value<std::vector<Collection>>(*path).value_or(std::vector<Collection>{});
}

Favorites load_favorites() {
  auto path = favorites_path();
  if (!path) return {};
  // Only a missing file falls through to the legacy copy. A damaged file, or one whose sets are
  // all empty, comes back as an engaged optional and stops here, so favourites the user has
  // cleared do not return from the old file.
  if (auto favorites = read_value<Favorites>(*path)) return *favorites;
  auto legacy = legacy_favorites_path();
  if (!legacy) return {};
  return read_value<Favorites>(*legacy).value_or(Favorites{});
}

base::Status save_collections(CollectionKind kind, const std::vector<Collection>& collections) {
  return save_value(collections_json_path(kind), collections);
}

base::Status save_favorites(const Favorites& favorites) {
  return save_value(favorites_path(), favorites);
}

base::Status save_collections_to(const fs::path& path, const std::vector<Collection>& collections) {
  return save_value(base::Result<fs::path>(path), collections);
}

base::Status save_favorites_to(const fs::path& path, const Favorites& favorites) {
  return save_value(base::Result<fs::path>(path), favorites);
}

WorkspaceFileSaver<Favorites>& favorites_saver() {
  static WorkspaceFileSaver<Favorites> saver("favorites", favorites_path, save_favorites_to);
  return saver;
}

WorkspaceFileSaver<std::vector<Collection>>& collections_saver(CollectionKind kind) {
  auto make = [](CollectionKind k) {
    // k is captured by value because the saver keeps this function after make has returned; a
    // reference would dangle.
    return WorkspaceFileSaver<std::vector<Collection>>(
        "collections", [k] { return collections_json_path(k); }, save_collections_to);
  };
  // The order must follow the enum's values, Videos 0, Images 1, Clips 2, because the kind is the
  // index below: Clips takes savers[2]. Swapping two entries would write one kind's collections
  // into another's file.
  static WorkspaceFileSaver<std::vector<Collection>> savers[] = {
      make(CollectionKind::Videos), make(CollectionKind::Images), make(CollectionKind::Clips)};
  return savers[static_cast<std::size_t>(kind)];
}

}  // namespace tv

#pragma once
// Per-workspace organisation of the library: user collections (named sets of
// item ids, one file per kind) and favourites (three sets of ids), both in the
// workspace's preferences folder. The stores hold ids only.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/workspace_file_saver.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

struct Collection {
  std::string uuid;  // random v4 UUID, lower-case
  std::string name;
  std::set<std::string> members;

  bool operator==(const Collection&) const = default;
};

enum class CollectionKind : std::uint8_t { Videos = 0, Images = 1, Clips = 2 };

struct Favorites {
  std::set<std::string> videos;
  std::set<std::string> clips;
  std::set<std::string> images;

  bool operator==(const Favorites&) const = default;
};

void write_json(base::json::Writer& w, const Collection& c);
void read_json(const base::json::Obj& o, Collection& c);
void write_json(base::json::Writer& w, const Favorites& f);
void read_json(const base::json::Obj& o, Favorites& f);

// "videos_collections.json", "images_collections.json", "clips_collections.json".
std::string_view collections_file_name(CollectionKind kind);

// A fresh id, the name unchanged, no members; writes nothing.
Collection new_collection(std::string_view name);

// <workspace>/preferences/<file>, the folder created. Errors: the workspace
// error, "mkdir {dir}".
base::Result<std::filesystem::path> collections_json_path(CollectionKind kind);
base::Result<std::filesystem::path> favorites_path();

// Whether the first collection with this id holds the item.
bool collection_has_member(const std::vector<Collection>& collections,
                           std::string_view collection_id, std::string_view item_id);

// Never fail: any problem gives the empty value. Without a workspace
// favourites file, the copy from before workspaces existed is read.
std::vector<Collection> load_collections(CollectionKind kind);
Favorites load_favorites();

// Rewrite the whole file atomically (a file that no longer parsed is kept
// aside first). Errors: path errors, "write {path}".
base::Status save_collections(CollectionKind kind, const std::vector<Collection>& collections);
base::Status save_favorites(const Favorites& favorites);

// Saves to a file already resolved (the savers below fix it at the click).
base::Status save_collections_to(const std::filesystem::path& path,
                                 const std::vector<Collection>& collections);
base::Status save_favorites_to(const std::filesystem::path& path, const Favorites& favorites);

// The process's one writer of the favourites and of each kind of collection:
// saves run one after another and only the newest waiting set for a file is
// written, so quick toggles never end with an older set on disk. `submit`
// resolves the current workspace's file at once, so call it from the user's
// action. Failures are logged as "[favorites] save err: ..." or
// "[collections] save err: ...".
WorkspaceFileSaver<Favorites>& favorites_saver();
WorkspaceFileSaver<std::vector<Collection>>& collections_saver(CollectionKind kind);

}  // namespace tv

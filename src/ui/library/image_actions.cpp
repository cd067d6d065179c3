#include "ui/library/image_actions.h"

#include <system_error>
#include <utility>

#include "app/sync/tombstones.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/images/image_files.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "ui/library/image_list.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> selection_member_ids(const RootCells& c) {
  std::vector<std::string> ids;
  for (const std::string& p : c.image_selection.peek().keys())
    if (auto id = image_member_id(p)) ids.push_back(std::move(*id));
  return ids;
}

void save_favorites_of(const RootCells& c) {
  favorites_saver().submit(c.favorites.peek());
}

// Removes a companion file; a failure only leaves a stray file behind.
void remove_quietly(const std::optional<fs::path>& p) {
  if (!p) return;
  std::error_code ec;
  fs::remove(*p, ec);
}

}  // namespace

CollectionCells image_collection_cells(const RootCells& c) {
  return {CollectionKind::Images, "Images", c.image_collections, c.images_collection_filter,
          c.images_new_collection_open};
}

void toggle_image_favorite(const RootCells& c, const fs::path& image) {
  const std::string id = image_stem(image);
  Favorites f = c.favorites.peek();
  if (!f.images.erase(id)) f.images.insert(id);
  c.favorites.set(f);
  favorites_saver().submit(std::move(f));
}

void add_image_selection_to_collection(const RootCells& c, const std::string& value) {
  add_ids_to_collection(image_collection_cells(c), value, selection_member_ids(c));
}

void clear_image_selection(const RootCells& c) {
  c.image_selection.set({});
}

void request_image_delete(const RootCells& c) {
  const std::set<std::string> selection = c.image_selection.peek().keys();
  if (selection.empty()) return;
  c.images_pending_delete.set(std::vector<std::string>(selection.begin(), selection.end()));
}

void cancel_image_delete(const RootCells& c) {
  c.images_pending_delete.set(std::nullopt);
}

ImageDeletion delete_image_files(const fs::path& image) {
  auto folder = images_dir();
  // The paths were taken when the confirmation opened and may belong to a
  // workspace switched away from since: only this workspace's images go.
  if (!folder || base::has_dot_components(image) || !base::is_direct_child(*folder, image)) {
    base::diag("images", "refused delete outside images folder: {}", image.string());
    return ImageDeletion::Refused;
  }
  std::error_code ec;
  fs::remove(image, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    base::diag("images", "delete err for {}: delete {}: {}", image.string(), image.string(),
               ec.message());
    return ImageDeletion::FileStayed;
  }
  const auto sidecar = asset_sidecar_path(image);
  const auto thumb = image_thumb_path(image);
  remove_quietly(sidecar);
  remove_quietly(thumb);
  std::vector<std::string> relpaths;
  for (const auto& p : {std::optional<fs::path>(image), thumb, sidecar}) {
    if (!p) continue;
    const std::string name = p->filename().string();
    // Whole names only: the cloud deletion matches prefixes, so a bare stem
    // would take other images whose names start with it.
    if (base::text::is_valid_utf8(name) && !name.empty()) relpaths.push_back("images/" + name);
  }
  for (const std::string& r : relpaths) add_tombstone(r);
  if (!relpaths.empty()) start_cloud_deletion(std::move(relpaths));
  return ImageDeletion::Gone;
}

void delete_pending_images(const RootCells& c) {
  const auto pending = c.images_pending_delete.peek();
  Favorites f = c.favorites.peek();
  if (pending)
    for (const std::string& p : *pending) {
      const fs::path image(p);
      // The mark goes even when the file stayed (the image shows again,
      // unstarred), but not for another workspace's image.
      if (delete_image_files(image) == ImageDeletion::Refused) continue;
      if (auto id = image_member_id(image)) f.images.erase(*id);
    }
  c.favorites.set(f);
  save_favorites_of(c);
  c.image_selection.set({});
  c.image_selection_anchor.set(std::nullopt);
  c.images_pending_delete.set(std::nullopt);
}

}  // namespace tv

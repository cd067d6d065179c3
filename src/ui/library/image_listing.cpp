#include "ui/library/image_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/file_stamp.h"
#include "base/unique_fd.h"
#include "media/library/folders.h"
#include "ui/library/library_change_watch.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

using FolderStamps = std::map<std::string, base::FileStamp>;

struct Kept {
  fs::path folder;
  // What tells whether the folder changed since the listing: the kernel's
  // word where it can vouch for the folder, else every entry's stamp.
  std::unique_ptr<LibraryChangeWatch> watch;
  std::optional<FolderStamps> stamps;
  ImageListing listing;
};

std::mutex& kept_mutex() {
  static std::mutex mu;
  return mu;
}

Kept& kept() {
  static auto* k = new Kept();
  return *k;
}

// Every entry's stamp, read through one open folder; nothing when the folder
// cannot be read.
std::optional<FolderStamps> stamps_of(int folder_fd) {
  const int fd = ::dup(folder_fd);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  FolderStamps out;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (auto stamp = base::file_stamp_at(::dirfd(dir), name)) out.emplace(name, *stamp);
  }
  ::closedir(dir);
  return out;
}

// A watch on the folder hears of every change to its entries, but not of a
// change to a link's target, so a folder holding links is checked by stamp.
// (Nor of a write through a hard link's other name; the program makes none.)
bool holds_no_links(int folder_fd) {
  const int fd = ::dup(folder_fd);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool none = true;
  while (const dirent* e = ::readdir(dir))
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) none = false;
  ::closedir(dir);
  return none;
}

bool unchanged(Kept& k, const fs::path& folder) {
  if (!k.listing || k.folder != folder) return false;
  if (k.watch) return k.watch->alive() && !k.watch->take().listing;
  base::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return false;
  const auto stamps = stamps_of(fd.get());
  return stamps && k.stamps && *stamps == *k.stamps;
}

}  // namespace

ImageListing list_images_kept() {
  static const ImageListing nothing = std::make_shared<const std::vector<LibraryImage>>();
  auto folder = images_dir();
  if (!folder) return nothing;
  {
    std::lock_guard lk(kept_mutex());
    if (unchanged(kept(), *folder)) return kept().listing;
  }
  base::UniqueFd fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return nothing;
  // Watched or stamped before the listing: a file changing while it is read
  // is heard of, or has a newer stamp than the one kept, so the next call
  // lists again.
  auto watch = std::make_unique<LibraryChangeWatch>(*folder, fd.get());
  std::optional<FolderStamps> stamps;
  if (watch->alive() && holds_no_links(fd.get())) {
    watch->take();  // a new watch reports everything once
  } else {
    watch.reset();
    stamps = stamps_of(fd.get());
    if (!stamps) return nothing;
  }
  ImageListing listing = std::make_shared<const std::vector<LibraryImage>>(list_images_in(*folder));
  std::lock_guard lk(kept_mutex());
  kept() = Kept{*folder, std::move(watch), std::move(stamps), listing};
  return listing;
}

void forget_image_listing() {
  std::lock_guard lk(kept_mutex());
  kept() = Kept{};
}

}  // namespace tv

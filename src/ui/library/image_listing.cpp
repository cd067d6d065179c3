#include "ui/library/image_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/file_stamp.h"
#include "media/library/folders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

using FolderStamps = std::map<std::string, base::FileStamp>;

struct Kept {
  fs::path folder;
  FolderStamps stamps;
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
std::optional<FolderStamps> stamps_of(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

}  // namespace

ImageListing list_images_kept() {
  static const ImageListing nothing = std::make_shared<const std::vector<LibraryImage>>();
  auto folder = images_dir();
  if (!folder) return nothing;
  // Taken before the listing: a file changing while it is read has a newer
  // stamp than the one kept, so the next call lists again.
  auto stamps = stamps_of(*folder);
  if (!stamps) return nothing;
  {
    std::lock_guard lk(kept_mutex());
    if (kept().listing && kept().folder == *folder && kept().stamps == *stamps)
      return kept().listing;
  }
  ImageListing listing = std::make_shared<const std::vector<LibraryImage>>(list_images_in(*folder));
  std::lock_guard lk(kept_mutex());
  kept() = Kept{*folder, std::move(*stamps), listing};
  return listing;
}

void forget_image_listing() {
  std::lock_guard lk(kept_mutex());
  kept() = Kept{};
}

}  // namespace tv

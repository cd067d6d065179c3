#include "ui/library/image_list.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "ui/library/video_list.h"

namespace tv {

namespace fs = std::filesystem;

std::string image_stem(const fs::path& path) {
  // ".." names its own stem here, where the video stems give nothing.
  if (path.filename() == "..") return "..";
  return video_file_stem(path);
}

std::optional<std::string> image_member_id(const fs::path& path) {
  const std::string stem = path.stem().string();
  if (stem.empty() || !base::text::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

bool image_matches_filter(const LibraryImage& image, const ImageFilter& f,
                          const Favorites& favorites, const std::vector<Collection>& collections) {
  const std::string stem = image_stem(image.path);
  if (f.favorites_only && !favorites.images.contains(stem)) return false;
  if (f.collection && !collection_has_member(collections, *f.collection, stem)) return false;
  const std::string_view q = base::text::trim(f.query);
  if (q.empty()) return true;
  return base::text::to_lower(image.file_name).find(base::text::to_lower(q)) != std::string::npos;
}

void sort_images(std::vector<LibraryImage>& images, ImageSort sort) {
  switch (sort) {
    case ImageSort::DateDesc:
      std::stable_sort(images.begin(), images.end(),
                       [](const LibraryImage& a, const LibraryImage& b) {
                         if (a.imported_at != b.imported_at) return a.imported_at > b.imported_at;
                         return a.file_name < b.file_name;
                       });
      return;
    case ImageSort::DateAsc:
      std::stable_sort(images.begin(), images.end(),
                       [](const LibraryImage& a, const LibraryImage& b) {
                         if (a.imported_at != b.imported_at) return a.imported_at < b.imported_at;
                         return a.file_name < b.file_name;
                       });
      return;
    case ImageSort::NameAsc:
    case ImageSort::NameDesc: {
      // Each name lowered once, not once per comparison.
      std::vector<std::pair<std::string, LibraryImage>> keyed;
      keyed.reserve(images.size());
      for (LibraryImage& i : images)
        keyed.emplace_back(base::text::to_lower(i.file_name), std::move(i));
      const bool asc = sort == ImageSort::NameAsc;
      std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
        return asc ? a.first < b.first : b.first < a.first;
      });
      images.clear();
      for (auto& [key, image] : keyed) images.push_back(std::move(image));
      return;
    }
  }
}

std::vector<ImageGroup> image_groups(std::vector<LibraryImage> sorted,
                                     LibraryGrouping grouping,
                                     const std::vector<Collection>& collections) {
  // Taken by value: the flat list, twenty thousand images, is moved on.
  if (grouping != LibraryGrouping::ByCollection) {
    std::vector<ImageGroup> one;
    one.push_back(ImageGroup{"", std::move(sorted)});
    return one;
  }
  std::vector<ImageGroup> groups;
  if (sorted.empty()) return groups;
  std::vector<std::string> stems;
  stems.reserve(sorted.size());
  for (const LibraryImage& i : sorted) stems.push_back(image_stem(i.path));
  std::set<std::string> placed;
  for (const Collection& c : collections) {
    ImageGroup g{c.name, {}};
    for (std::size_t k = 0; k < sorted.size(); ++k)
      if (c.members.contains(stems[k])) {
        g.images.push_back(sorted[k]);
        placed.insert(stems[k]);
      }
    if (!g.images.empty()) groups.push_back(std::move(g));
  }
  ImageGroup rest{"Uncategorized", {}};
  for (std::size_t k = 0; k < sorted.size(); ++k)
    if (!placed.contains(stems[k])) rest.images.push_back(sorted[k]);
  if (!rest.images.empty()) groups.push_back(std::move(rest));
  return groups;
}

}  // namespace tv

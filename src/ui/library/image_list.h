#pragma once
// The Images pane's rules apart from any rendering: an image's id, which
// images pass the search, favourites and collection filters, the four orders
// and the groups by collection.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/collections.h"
#include "clips/view_enums.h"
#include "media/images/image_library.h"

namespace tv {

// The file stem (up to the last dot; a name whose only dot leads, and "..",
// are their own stem), invalid UTF-8 replaced; empty without a file name.
// Images are named by their UUID, so this is the id favourites and
// collections hold.
std::string image_stem(const std::filesystem::path& path);

// The same, or nothing when the stem is not valid UTF-8 (such a path gives
// no collection member and no favourite to remove).
std::optional<std::string> image_member_id(const std::filesystem::path& path);

struct ImageFilter {
  std::string query;  // the search text as typed
  bool favorites_only = false;
  std::optional<std::string> collection;
};

// A favourite when asked, a member of the chosen collection when one is (an
// unknown uuid lets nothing pass), and the trimmed query, lower-cased, inside
// the lower-cased file name. Sidecar titles are never searched.
bool image_matches_filter(const LibraryImage& image, const ImageFilter& filter,
                          const Favorites& favorites, const std::vector<Collection>& collections);

// Stable. Date orders break ties by file name byte by byte; name orders
// compare lower-cased names and keep ties in the given order.
void sort_images(std::vector<LibraryImage>& images, ImageSort sort);

struct ImageGroup {
  std::string name;  // empty in the flat view
  std::vector<LibraryImage> images;
};

// Flat: one unnamed group (also when empty). By collection: one group per
// collection with members among the images (an image in several shows in
// each), then "Uncategorized" for the rest; no images, no groups.
std::vector<ImageGroup> image_groups(std::vector<LibraryImage> sorted,
                                     LibraryGrouping grouping,
                                     const std::vector<Collection>& collections);

}  // namespace tv

#pragma once
// The Images pane's rules apart from any rendering: an image's id and what
// its filter holds (ui/library/image_index.h applies them).

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace tv

#pragma once
// The library as the Videos pane and the Imports view read it on every
// render, kept between renders. Each video folder's row is rebuilt only when
// one of the files it was made from changed (size, modification time or
// inode), so an unchanged library costs a directory listing and a few stats
// per video instead of reading and parsing every record; the rows are what
// `scan_library` gives. Where the kernel reports the library's changes
// (`LibraryChangeWatch`), only the folders it names are listed or stamped.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clips/view_enums.h"
#include "media/library/library.h"

namespace tv {

struct ListedVideo {
  // Shared with the listings before and after while the folder is unchanged,
  // so the same pointer means the same row.
  std::shared_ptr<const LibraryVideo> video;
  bool finished = false;  // no import stage pending
  VideoSortKey sort_key;
  std::string lowered_title;  // what a title search looks in, lowered once per row
};
using LibraryListing = std::shared_ptr<const std::vector<ListedVideo>>;

// The current workspace's rows in `scan_library` order. The same listing
// object comes back while nothing changed.
LibraryListing list_library();

// `read_transcript_text`, parsed again only when transcript.json changed.
std::optional<std::string> cached_transcript_text(const std::filesystem::path& video);

// Drops everything kept, so the next calls read every file again (benchmarks
// measure a first search with it).
void forget_library_listing();

}  // namespace tv

#pragma once
// Initial values for a root mounted in a test: nothing saved on disk and
// nobody signed in. Tests replace the sources they care about.

#include "ui/root/root_cells.h"

namespace tv {

inline RootCellSources fake_root_sources() {
  RootCellSources s;
  s.session = [] { return std::optional<Session>(); };
  s.saved_sidebar_width = [] { return std::optional<std::uint32_t>(); };
  s.favorites = [] { return Favorites{}; };
  s.video_collections = [] { return std::vector<Collection>{}; };
  s.image_collections = [] { return std::vector<Collection>{}; };
  s.x_drafts = [] { return std::vector<Draft>{}; };
  return s;
}

}  // namespace tv

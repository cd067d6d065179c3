#pragma once
// The landing page (view 0): a greeting, the three clips used last and the
// starred clips, each a card that opens the clip in the editor; a hint where
// to begin when there is no clip at all.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/collections.h"
#include "clips/clip_record.h"
#include "reactive/callback.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

inline constexpr std::size_t kHomeRecentClips = 3;

struct HomeSections {
  std::vector<Clip> recent;   // newest use first, at most three
  std::vector<Clip> starred;  // newest use first, all of them
};

using VideoResolver = std::function<std::optional<std::filesystem::path>(std::string_view)>;

// The ready clips whose video resolves to a file, in listing order. Listing
// a large library reads every clip.json, so the root keeps the last listing
// and lists again off the loop when something may have changed it.
using HomeListing = std::vector<Clip>;

struct HomeData {
  std::function<std::vector<Clip>()> ready_clips = list_ready_clips;
  VideoResolver resolve = video_path_for_uuid;
};
HomeListing list_home_clips(const HomeData& data = {});

// Both lists sort by the last use (clip.json's time) newest first, equal
// times keeping list order.
HomeSections home_sections(const HomeListing& listing, const Favorites& favorites);

// As above over a fresh listing: clips whose video resolves to no file are dropped.
HomeSections home_sections(const std::vector<Clip>& ready, const Favorites& favorites,
                           const VideoResolver& resolve);

// Reads the favourites cell (subscribing). No listing yet: the greeting
// alone, never the hint (the library may well have clips).
// `on_open` is the root's stable callback, so unchanged cards are skipped.
rx::El home_pane(const RootCells& cells, const rx::Callback<void(Clip)>& on_open,
                 const std::shared_ptr<const HomeListing>& listing);

// What a card's open does in the root: the clip opens with its video's file;
// a clip whose video no longer resolves opens nothing.
void open_home_clip(const RootCells& cells, const VideoResolver& resolve, Clip clip);

}  // namespace tv

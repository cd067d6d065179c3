#pragma once
// The landing page (view 0): a greeting, the three clips used last and the
// starred clips, each a card that opens the clip in the editor; a hint where
// to begin when there is no clip at all.

#include <filesystem>
#include <functional>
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

// Clips whose video resolves to no file are dropped; both lists sort by the
// last use (clip.json's time) newest first, equal times keeping list order.
HomeSections home_sections(const std::vector<Clip>& ready, const Favorites& favorites,
                           const VideoResolver& resolve);

struct HomeData {
  std::function<std::vector<Clip>()> ready_clips = list_ready_clips;
  VideoResolver resolve = video_path_for_uuid;
};

// Reads the favourites cell (subscribing) and lists the clips on every call.
// `on_open` is the root's stable callback, so unchanged cards are skipped.
rx::El home_pane(const RootCells& cells, const rx::Callback<void(Clip)>& on_open,
                 const HomeData& data = {});

// What a card's open does in the root: the clip opens with its video's file;
// a clip whose video no longer resolves opens nothing.
void open_home_clip(const RootCells& cells, const VideoResolver& resolve, Clip clip);

}  // namespace tv

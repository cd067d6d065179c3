#pragma once
// The clips of the open video (view 4): the clip list's toolbar, selection
// bar, cards and delete dialogs limited to one video, sharing every filter,
// sort, zoom, shuffle and selection cell with the all-clips list.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/collections.h"
#include "clips/clip_record.h"
#include "clips/view_enums.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

// Show only clips that have exports; one switch for every clip list.
inline std::atomic<bool> clip_exported_only{false};

struct ShownClips {
  std::size_t total = 0;  // the video's clips before any filter
  std::vector<Clip> shown;
};

struct ClipListChoices {
  std::string query;
  bool search_text = false;  // the scope is "title-transcript"
  bool favorites_only = false;
  ClipSort sort = ClipSort::DateDesc;
  bool exported_only = false;
  std::uint64_t shuffle_seed = 0;
};

// The video's clips filtered, sorted, cut to the exported ones when asked
// and shuffled by the seed (the same seed always gives the same order).
ShownClips shown_video_clips(const std::string& video_uuid, const ClipListChoices& choices,
                             const Favorites& favorites);

rx::El open_video_clips_pane(const RootCells& cells);

}  // namespace tv

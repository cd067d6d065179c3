#pragma once
// The root's live refresh: when the workspace sync reports changed files, the
// favourites and the video and image collections are read again from disk,
// so that stars and collections made on another machine show without a
// restart. The counter is checked every 500 ms; changes within one pause
// cause one reload; the first check only records the counter.

#include <cstdint>
#include <vector>

#include "app/collections.h"
#include "reactive/async/task.h"
#include "reactive/signal.h"

namespace tv {

inline constexpr std::int64_t kLiveRefreshMs = 500;

rx::Task<void> run_live_refresh(rx::Signal<Favorites> favorites,
                                rx::Signal<std::vector<Collection>> video_collections,
                                rx::Signal<std::vector<Collection>> image_collections);

}  // namespace tv

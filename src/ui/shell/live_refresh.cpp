/*
 * A coroutine that loops without end: it compares a change counter with the last value it saw and,
 * when they differ, loads three lists and sets them into the signals it was given.
 */
#include "ui/shell/live_refresh.h"

#include "app/sync/sync_flags.h"
#include "reactive/async/sleep.h"

namespace tv {

rx::Task<void> run_live_refresh(rx::Signal<Favorites> favorites,
                                rx::Signal<std::vector<Collection>> video_collections,
                                rx::Signal<std::vector<Collection>> image_collections) {
  std::uint64_t last = SYNC_CHANGE_COUNTER.load();
  while (true) {
    co_await rx::sleep_ms(kLiveRefreshMs);
    const std::uint64_t now = SYNC_CHANGE_COUNTER.load();
    if (now == last) continue;
    // Stored before the loads, so a change counted while they run still differs at the next check
    // and causes another reload.
    last = now;
    // Small files of the current workspace; the loaders never fail.
    favorites.set(load_favorites());
    video_collections.set(load_collections(CollectionKind::Videos));
    image_collections.set(load_collections(CollectionKind::Images));
  }
}

}  // namespace tv

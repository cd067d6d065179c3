#pragma once
// The root's own refreshers, each made once on its first render at its place
// among the cells: the disk usage of the workspaces (measured after every
// change of the cells that may change it and every 5 s), the Imports view's
// finished banner (gone as soon as another view shows), the half-second tick
// that re-renders the root while signed in, and the scheduled-posts counter.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/session.h"
#include "reactive/runtime.h"
#include "app/social/scheduled_posts.h"

namespace tv {

inline constexpr std::int64_t kStoragePollMs = 5'000;
inline constexpr std::int64_t kHalfSecondTickMs = 500;

using StorageCell = rx::Signal<std::optional<std::uint64_t>>;

// One measurement of the workspaces folder on the blocking pool, once the
// first screen is drawn; a job that fails leaves none.
rx::Task<void> measure_storage(StorageCell storage_used_bytes);

// An effect: `read_triggers` reads the cells whose change starts a new
// measurement (the open video, the video selection, the current view).
void use_storage_refresh(rx::Cx& cx, StorageCell storage_used_bytes,
                         std::function<void()> read_triggers);

// An effect: `imports_view_current` reads the current view; whenever it is
// not Imports, a banner is cleared.
void use_import_banner_reset(rx::Cx& cx,
                             rx::Signal<std::optional<std::filesystem::path>> banner,
                             std::function<bool()> imports_view_current);

// Tasks, started on the first render only.
void start_storage_poll(rx::Cx& cx, StorageCell storage_used_bytes);
void start_half_second_tick(rx::Cx& cx, rx::Signal<std::uint64_t> half_second_tick);
void start_scheduled_counts(rx::Cx& cx, rx::Signal<std::optional<Session>> session,
                            rx::Signal<ScheduledCounts> scheduled_counts);

}  // namespace tv

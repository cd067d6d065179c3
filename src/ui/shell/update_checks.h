#pragma once
// The shell's two update checks: a background poll, only for an install this
// user may update, and the one-off check behind "Check for Updates...", which
// also opens the download address of a newer version. Both only ever set the
// available update; a failed check changes nothing and says nothing.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/update/manifest.h"
#include "reactive/async/task.h"

namespace tv {

// Where a found update goes (the root's `available_update`).
using UpdateSink = std::function<void(const Manifest&)>;
// The check itself, run on the blocking pool (check_for_update by default).
using UpdateCheck = std::function<std::optional<Manifest>()>;

inline constexpr std::int64_t kUpdatePollPauseMs = 10'000;

// True when the background poll is to run: the program runs from an install
// root that this user may write.
bool should_poll_for_updates();

// Forever, from the first screen drawn on: check, set a newer manifest, pause
// 10 s after the check.
rx::Task<void> poll_for_updates(UpdateSink sink, UpdateCheck check = {});

// Once: check; for a newer version open its download address, then set it.
rx::Task<void> run_update_check_from_menu(UpdateSink sink, UpdateCheck check = {});

}  // namespace tv

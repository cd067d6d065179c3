#pragma once
// Whether the backend is believed reachable. Every curl runner reports the end
// of its child here; background work reads ONLINE before using the network.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace tv {

// Believed reachable; changed only by mark_online / mark_offline.
inline std::atomic<bool> ONLINE{true};

// Wall-clock milliseconds of the last curl run that completed (0: none yet).
// The sync upload also stores into it while it sends data.
inline std::atomic<std::uint64_t> LAST_CURL_OK_MS{0};

// A failed run counts as "offline" only within this grace after the last
// completed run has passed.
inline constexpr std::uint64_t kOfflineGraceMs = 20'000;

// True when curl's standard error names a network failure (name resolution,
// connection, time-out), compared case-sensitively.
bool is_offline_error(std::string_view stderr_text);

// A run that failed with a network failure. Leaves the flag alone while a sync
// transfer runs or within the grace after the last completed run.
void mark_offline();

// A run that completed, whatever the HTTP status.
void mark_online();

}  // namespace tv

/*
 * Keeps a shared online flag from the outcome of curl runs. A success sets it at once and stamps
 * the time, while a failure clears it only when no transfer is active and the last stamp is old
 * enough.
 */
#include "app/backend/online.h"

#include <array>

#include "app/sync/sync_flags.h"
#include "base/clock.h"
#include "base/log.h"

namespace tv {
namespace {

// curl's own wording, and its error numbers 6, 7 and 28 as its error line shows them.
constexpr std::array<std::string_view, 10> kOfflineMarkers = {
    "Could not resolve host",
    "Could not resolve proxy",
    "Failed to connect",
    "Connection refused",
    "Network is unreachable",
    "Timeout was reached",
    "Operation timed out",
    " (6) ",
    " (7) ",
    " (28) ",
};

std::uint64_t now_ms() {
  std::int64_t ms = base::clock().now_unix_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

bool is_offline_error(std::string_view stderr_text) {
  for (auto marker : kOfflineMarkers) {
    if (stderr_text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

void mark_offline() {
  if (ACTIVE_TRANSFERS.load() != 0) return;
  std::uint64_t last_ok = LAST_CURL_OK_MS.load(std::memory_order_relaxed);
  // Zero means that no run has completed yet, so there is no grace to wait out.
  if (last_ok != 0) {
    std::uint64_t now = now_ms();
    // A clock set back gives 0, which counts as inside the grace. A failure 15,000 ms after a
    // success also changes nothing.
    std::uint64_t since = now > last_ok ? now - last_ok : 0;
    if (since < kOfflineGraceMs) return;
  }
  if (ONLINE.exchange(false)) base::diag("net", "ONLINE: true -> false");
}

void mark_online() {
  LAST_CURL_OK_MS.store(now_ms(), std::memory_order_relaxed);
  if (!ONLINE.exchange(true)) base::diag("net", "ONLINE: false -> true");
}

}  // namespace tv

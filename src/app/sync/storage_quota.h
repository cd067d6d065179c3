#pragma once
// The user's storage quota for workspace folders, in bytes.

#include <cstdint>
#include <optional>

#include "app/preferences.h"

namespace tv {

// `disk_quota_gb` in decimal gigabytes; nothing when it is absent or 0 (no
// quota).
inline std::optional<std::uint64_t> storage_cap_bytes() {
  const auto gb = read_root_prefs().disk_quota_gb;
  if (!gb || *gb == 0) return std::nullopt;
  return static_cast<std::uint64_t>(*gb) * 1'000'000'000u;
}

}  // namespace tv

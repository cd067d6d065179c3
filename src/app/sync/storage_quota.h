#pragma once
// The user's storage quota for workspace folders and how much of it is used.

#include <cstdint>
#include <optional>

#include "app/preferences.h"
#include "app/workspaces.h"

namespace tv {

struct DiskBudget {
  std::uint64_t cap = 0;    // `disk_quota_gb` in decimal gigabytes
  std::uint64_t usage = 0;  // the whole `workspaces` folder
};

// Nothing without a quota (`disk_quota_gb` absent or 0) or when the usage
// cannot be read.
inline std::optional<DiskBudget> disk_budget() {
  const auto gb = read_root_prefs().disk_quota_gb;
  if (!gb || *gb == 0) return std::nullopt;
  const auto usage = workspaces_disk_usage();
  if (!usage) return std::nullopt;
  return DiskBudget{static_cast<std::uint64_t>(*gb) * 1'000'000'000u, *usage};
}

}  // namespace tv

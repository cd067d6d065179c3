#pragma once
// Value types of the root cells that only the library screens fill.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tv {

// The videos the delete confirmation asks about, and how many clips go with
// them (counted when the confirmation opened, for its message).
struct PendingVideoDelete {
  std::vector<std::filesystem::path> paths;
  std::uint64_t clip_count = 0;
  bool operator==(const PendingVideoDelete&) const = default;
};

// The clip whose single delete dialog is open.
struct ClipDeleteTarget {
  std::string video_uuid;
  std::string clip_uuid;
  bool operator==(const ClipDeleteTarget&) const = default;
};

}  // namespace tv

#pragma once
// The video stage's cloud fetch, apart from the component: what a fetch's end
// may change and the texts its overlay shows. A fetch is never stopped when
// the stage moves to another video, so its end applies only while the stage
// still shows the fetched path; a stale end must not make an old video the
// one played.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace tv {

struct FetchBytes {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const FetchBytes&) const = default;
};

// What the stage keeps about its current path's fetch.
struct StageFetch {
  std::optional<std::filesystem::path> path{};
  bool fetching = false;
  std::optional<FetchBytes> progress{};
  std::optional<std::string> error{};
  bool operator==(const StageFetch&) const = default;
};

// A new path for the stage: a fetch of the old one no longer shows.
void stage_path_changed(StageFetch& stage, const std::optional<std::filesystem::path>& path);

// How a fetch ended: `result` is the download's status, nothing when the
// worker itself failed.
// Returns whether the fetch was for the path the stage still shows; only then
// is the state changed, and on success the caller plays the path.
bool apply_fetch_end(StageFetch& stage, const std::filesystem::path& fetched,
                     const std::optional<base::Status>& result);

// The error block's text for a failed download (its outermost message
// decides; other failures carry the full chain on a second line).
std::string fetch_failure_text(const base::Error& error);

// "Downloading from cloud — 38% · 1.5 / 4.0 MB" and the bar's percent while
// the size is known; "Downloading from cloud…" (no bar) before.
struct FetchOverlayText {
  std::string text;
  std::optional<float> bar_percent;
};
FetchOverlayText fetch_overlay_text(const std::optional<FetchBytes>& progress);

}  // namespace tv

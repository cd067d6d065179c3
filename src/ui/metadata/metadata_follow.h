#pragma once
// The open video's metadata pane follows what sync writes: when sync reports
// changed files and the video's info.json or metadata.json is another file
// than before, the pane's revision moves, so the pane reads them again and a
// teammate's saved fields show at once.

#include <cstdint>
#include <filesystem>

#include "reactive/async/task.h"
#include "reactive/signal.h"

namespace tv {

// How often the pane looks whether sync changed files, as the clip editor does.
inline constexpr std::int64_t kMetadataFollowMs = 500;

// Runs while the pane shows `video`.
rx::Task<void> run_metadata_follow(std::filesystem::path video, rx::Signal<std::uint64_t> revision);

}  // namespace tv

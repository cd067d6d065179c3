/*
 * Polls a change counter and compares file stamps only when it has moved, so a quiet tick costs
 * one load and no stat.
 */
#include "ui/metadata/metadata_follow.h"

#include <array>
#include <optional>

#include "app/sync/sync_flags.h"
#include "base/file_stamp.h"
#include "base/log.h"
#include "media/library/video_info.h"
#include "media/video_metadata/metadata_file.h"
#include "reactive/async/sleep.h"

namespace tv {

namespace {

using Stamps = std::array<std::optional<base::FileStamp>, 2>;

// Two stats, no read: cheap enough for the window's thread.
Stamps stamps_of(const std::filesystem::path& video) {
  const auto info = video_info_path(video);
  // Without an info path the first slot stays empty, so a record that turns up later differs from
  // it and counts as a change.
  return {info ? base::file_stamp(*info) : std::nullopt, base::file_stamp(metadata_json_path(video))};
}

}  // namespace

rx::Task<void> run_metadata_follow(std::filesystem::path video, rx::Signal<std::uint64_t> revision) {
  // The counter is read before the stamps, here and in the loop: a change landing between the two
  // still moves the counter past `seen` and is looked at on the next tick.
  std::uint64_t seen = SYNC_CHANGE_COUNTER.load();
  Stamps known = stamps_of(video);
  while (true) {
    co_await rx::sleep_ms(kMetadataFollowMs);
    const std::uint64_t now = SYNC_CHANGE_COUNTER.load();
    if (now == seen) continue;
    seen = now;
    Stamps found = stamps_of(video);
    if (found == known) continue;
    known = found;
    base::diag("metadata", "info.json or metadata.json changed elsewhere: shown");
    revision.set(revision.peek() + 1);
  }
}

}  // namespace tv

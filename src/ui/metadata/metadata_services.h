#pragma once
// What the metadata cards do outside the page: the language-model jobs, the
// cover jobs and the player's seek. The window uses the real ones; component
// tests hand in jobs they can hold, fail and count.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "media/video_metadata/metadata_field.h"

namespace tv {

struct MetadataServices {
  // Blocking; the outcome is what it stored in metadata.json.
  std::function<void(const std::filesystem::path& video, MetadataField field,
                     const std::atomic<bool>& cancel)>
      generate_field;
  // Blocking; fills info.json from the transcript.
  std::function<base::Status(const std::filesystem::path& video, std::string_view title_hint)>
      ai_fill;
  // Blocking cover jobs: a picked picture, or the frame at `secs` (`reset`:
  // the default frame).
  std::function<base::Status(const std::filesystem::path& picture, const std::filesystem::path& out)>
      import_cover;
  std::function<base::Status(const std::filesystem::path& video, const std::filesystem::path& out,
                             double secs, bool reset)>
      cover_at;
  // The open video's player to this position.
  std::function<void(std::int64_t ms)> seek;
};

// Shared so that props compare by identity: the same services never make a
// card render again.
using MetadataServicesPtr = std::shared_ptr<const MetadataServices>;

// The generator, the AI fill, the ffmpeg cover jobs and the native player's
// seek wish. One instance per process.
const MetadataServicesPtr& real_metadata_services();

}  // namespace tv

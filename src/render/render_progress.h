#pragma once
// The messages a render sends back to whoever follows it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "base/channel.h"

namespace tv::render {

namespace progress {
struct Cutting {};
struct Overlay {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
struct Merging {};
struct Done {
  std::filesystem::path path;
};
struct Failed {
  std::string message;
};
struct Cancelled {};
}  // namespace progress

// Every render ends with exactly one of Done, Failed and Cancelled, after
// which the channel is closed.
using RenderProgress = std::variant<progress::Cutting, progress::Overlay, progress::Merging,
                                    progress::Done, progress::Failed, progress::Cancelled>;

using ProgressChannel = base::Channel<RenderProgress>;
using ProgressSender = std::shared_ptr<ProgressChannel>;

// The render's cancel flag: set by the user, read by every part; never cleared.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

}  // namespace tv::render

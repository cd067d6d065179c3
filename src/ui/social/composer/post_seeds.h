#pragma once
// What opens the composer on something already saved: a draft to continue,
// or a queued post to change and send again. Both travel through the root's
// cells.

#include <optional>
#include <string>
#include <vector>

#include "app/social/x_client.h"

namespace tv {

// The part of a saved draft the composer continues; its video and times
// stay behind.
struct DraftToOpen {
  std::string id;
  std::string x_account_id;
  std::string text;
  std::vector<std::string> image_keys;
  bool operator==(const DraftToOpen&) const = default;
};

// A queued post opened for editing. `scheduled_at` is as the queue gave it
// (ISO-8601 with offset); `source` only when the post has both halves.
struct ScheduledPostEdit {
  std::string post_id;
  std::string text;
  std::string scheduled_at;
  std::string x_account_id;
  std::vector<std::string> image_keys;
  std::optional<std::string> video_key;
  std::optional<PostSource> source;
  bool operator==(const ScheduledPostEdit&) const = default;
};

}  // namespace tv

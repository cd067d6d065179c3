#pragma once
// The backend's queue of posts scheduled for X: listing it, taking an entry
// off it, and the viewable address of a queued post's stored media. The
// program keeps no copy of the queue; every reader asks again. Every call
// blocks (run it on the blocking pool).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

// One entry of the queue. `status` stays free text: the program knows
// "scheduled", "publishing", "failed" and "posted", compared byte for byte.
struct ScheduledPost {
  std::string id;
  std::string x_account_id;
  std::string text;
  std::optional<std::vector<std::string>> image_keys;
  std::optional<std::string> video_key;
  std::optional<std::string> source_clip_uuid;
  std::optional<std::string> source_video_uuid;
  std::string scheduled_at;  // ISO-8601 with seconds and an offset, as sent
  std::string status;
  std::optional<std::string> posted_url;
  std::optional<std::string> error;

  bool operator==(const ScheduledPost&) const = default;
};
void read_json(const base::json::Obj& o, ScheduledPost& out);

// (pending, failed): entries "scheduled" or "publishing", and "failed".
using ScheduledCounts = std::pair<std::uint32_t, std::uint32_t>;
ScheduledCounts count_scheduled(const std::vector<ScheduledPost>& posts);

inline bool is_scheduled_status(std::string_view s) { return s == "scheduled"; }
inline bool is_failed_status(std::string_view s) { return s == "failed"; }
inline bool is_posted_status(std::string_view s) { return s == "posted"; }

// The queue of the current workspace, in the backend's order.
base::Result<std::vector<ScheduledPost>> fetch_scheduled_posts(const Session& session);

// Removes one entry from the queue of the current workspace.
base::Status cancel_scheduled_post(const Session& session, std::string_view post_id);

// An address from which the stored image or video under `key` loads directly.
base::Result<std::string> fetch_scheduled_image_url(const Session& session, std::string_view key);

// --- pieces, exposed for tests and fuzzing ---

// The 200 replies, read strictly: a key twice, a required key absent, null or
// of another kind makes the whole reply unreadable.
base::Result<std::vector<ScheduledPost>> parse_scheduled_reply(std::string_view body);
base::Result<std::string> parse_scheduled_image_reply(std::string_view body);

}  // namespace tv

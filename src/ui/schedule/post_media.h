#pragma once
// What a queued post's card shows under its text: its images, the newest
// local export of its clip, its stored video, its clip's cover, or nothing.
// Deciding reads the clip folders, so it runs once per load on the blocking
// pool and the cards only draw the result.

#include <optional>
#include <string>
#include <vector>

#include "app/social/scheduled_posts.h"

namespace tv {

struct PostMedia {
  enum class Kind { None, Images, LocalVideo, RemoteVideo, Cover };
  Kind kind = Kind::None;
  std::vector<std::string> image_keys;  // Images: every key, in order
  std::string local_src;                // LocalVideo: "/videos/" + the encoded path
  std::optional<std::string> video_key;  // RemoteVideo
  std::string aspect = "16 / 9";         // of the played export
  std::optional<std::string> cover;      // "/clip-covers/{video}/{clip}" with a clip reference, "/{format key}" after it with a local export
  bool operator==(const PostMedia&) const = default;
};

// Blocking. One decision per post, in order; the workspace's exports are
// indexed by storage key at most once per call.
std::vector<PostMedia> decide_post_media(const std::vector<ScheduledPost>& posts);

}  // namespace tv

#pragma once
// When the helper may answer a request with the "unchanged" marker.
//
// The marker promises that the frame equals the frame with the preceding
// index, which may have been drawn by another helper. Equal page keys only
// prove that for the frames between this helper's previous frame and this
// one, so the marker is given only when this request is the very next frame
// after the previous one (one frame at 30 fps is 33 or 34 ms) and the key has
// not changed. After a jump (the next chunk of 24 frames) a snapshot is taken.

#include <cstdint>
#include <optional>
#include <string>

namespace tv::render::helper {

inline constexpr std::int64_t kMaxFrameStepMs = 34;

class DuplicateRule {
 public:
  // True when the frame at `t_ms` with page key `key` may be answered with the
  // marker. Remembers the request either way.
  bool next_is_duplicate(std::int64_t t_ms, const std::string& key);

  // The previous request, if any, and its key.
  std::optional<std::int64_t> previous_time() const { return prev_t_; }
  const std::string& previous_key() const { return prev_key_; }

 private:
  std::optional<std::int64_t> prev_t_;
  std::string prev_key_;
};

}  // namespace tv::render::helper

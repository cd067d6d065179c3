/*
 * Judges each request against the one before it.
 */
#include "render/helper/duplicate_rule.h"

namespace tv::render::helper {

bool DuplicateRule::next_is_duplicate(std::int64_t t_ms, const std::string& key) {
  // After 100, a time of 134 passes; 135, 100 and 99 do not.
  const bool next_frame = prev_t_ && t_ms > *prev_t_ && t_ms - *prev_t_ <= kMaxFrameStepMs;
  const bool duplicate = next_frame && key == prev_key_;
  prev_t_ = t_ms;
  prev_key_ = key;
  return duplicate;
}

}  // namespace tv::render::helper

#pragma once
// A clip's edges moved out to where the voice starts and stops in the
// video's own sound. A recogniser's word times are its guesses: a word's
// end may come before its last sound, and a word it did not hear at all
// ("...strong enough to raise a [loaf]") has no time, so a clip ending at
// its last recognised word can cut the speaker off.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/error.h"

namespace tv {

struct ClipEdges {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool operator==(const ClipEdges&) const = default;
};

// The most a clip's edge moves: beyond that the sound is another sentence
// said without a pause, not the tail of this one.
inline constexpr std::int64_t kMostVoiceReachMs = 1000;

// The words on either side of a clip, when it has them: its edges never
// reach into them.
struct NeighbourWords {
  std::optional<std::int64_t> previous_end_ms;
  std::optional<std::int64_t> next_start_ms;
};

// `clip` with its end moved on to where the voice stops after it and its
// start back to where the voice starts before it, each by at most
// kMostVoiceReachMs and never past the neighbouring words; never narrower
// than `clip`. Fails when the sound cannot be read (no sound stream, ffmpeg
// missing): the caller keeps the words' own times.
base::Result<ClipEdges> widened_to_voice(const std::filesystem::path& media, ClipEdges clip,
                                         NeighbourWords neighbours = {});

}  // namespace tv

/*
 * Turns samples into one level per frame, then looks for pauses among those levels.
 * longest_pause() derives a threshold from the span it is given, groups the frames at or under it
 * into runs and picks the longest. The functions share no state, so a result depends on the
 * arguments alone.
 */
#include "transcription/pause_finder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace localbackend {

float frame_level_db(std::span<const std::int16_t> frame) {
  if (frame.empty()) return kSilenceDb;
  double sum = 0;
  for (std::int16_t s : frame) sum += static_cast<double>(s) * s;
  // Scaled to full scale: a frame held at 16384 gives 0.5, about -6 dB.
  const double rms = std::sqrt(sum / static_cast<double>(frame.size())) / 32768.0;
  if (rms <= 0) return kSilenceDb;
  return std::max(kSilenceDb, static_cast<float>(20.0 * std::log10(rms)));
}

std::vector<float> frame_levels(std::string_view pcm_bytes) {
  const std::size_t frames = pcm_bytes.size() / 2 / kLevelFrameSamples;
  std::vector<float> levels;
  levels.reserve(frames);
  std::int16_t frame[kLevelFrameSamples];
  for (std::size_t f = 0; f < frames; ++f) {
    std::memcpy(frame, pcm_bytes.data() + f * kLevelFrameSamples * 2, sizeof frame);  // little-endian host
    levels.push_back(frame_level_db(frame));
  }
  return levels;
}

float quiet_level(std::span<const float> levels, float margin_db) {
  if (levels.empty()) return kSilenceDb + margin_db;
  // Sorted in a copy, since quiet_runs() needs the levels in time order.
  std::vector<float> sorted(levels.begin(), levels.end());
  const std::size_t at = sorted.size() / 10;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
  return sorted[at] + margin_db;
}

std::vector<QuietRun> quiet_runs(std::span<const float> levels, float at_most_db) {
  std::vector<QuietRun> runs;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] > at_most_db) continue;
    // Only an adjacent frame extends a run: quiet frames 3, 4 and 6 give {3, 2} and {6, 1}.
    if (!runs.empty() && runs.back().first + runs.back().count == i)
      ++runs.back().count;
    else
      runs.push_back({i, 1});
  }
  return runs;
}

std::optional<QuietRun> longest_pause(std::span<const float> levels) {
  std::optional<QuietRun> best;
  // The strict comparison keeps the earliest of equal runs.
  for (const QuietRun& run : quiet_runs(levels, quiet_level(levels)))
    if (!best || run.count > best->count) best = run;
  return best;
}

}  // namespace localbackend

#include "base/voice_activity.h"

#include <algorithm>
#include <cmath>

namespace base {

VoiceTrack voice_track(std::span<const std::int16_t> samples, int rate, std::int64_t origin_ms) {
  VoiceTrack track;
  track.origin_ms = origin_ms;
  const std::size_t frame = static_cast<std::size_t>(std::max<std::int64_t>(1, rate * kVoiceFrameMs / 1000));
  for (std::size_t at = 0; at + frame <= samples.size(); at += frame) {
    double sum = 0;
    for (std::size_t i = at; i < at + frame; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(frame)) / 32768.0;
    track.level_db.push_back(rms > 0 ? std::max(kSilentDb, 20 * std::log10(rms)) : kSilentDb);
  }
  track.floor_db = noise_floor_db(track.level_db);
  return track;
}

double noise_floor_db(const std::vector<double>& level_db) {
  constexpr double kLowestFloorDb = -70;
  if (level_db.empty()) return kLowestFloorDb;
  // A stretch said without a pause has no quiet tenth: its floor is then
  // taken well under its usual level, so that the voice still reads as one.
  constexpr double kUnderUsualDb = 15;
  std::vector<double> sorted = level_db;
  std::sort(sorted.begin(), sorted.end());
  const double tenth = sorted[sorted.size() / 10];
  const double usual = sorted[sorted.size() / 2];
  return std::max(kLowestFloorDb, std::min(tenth, usual - kUnderUsualDb));
}

namespace {

bool voiced(const VoiceTrack& track, std::int64_t frame, const VoiceRule& rule) {
  return track.level_db[static_cast<std::size_t>(frame)] > track.floor_db + rule.over_floor_db;
}

std::int64_t frame_of(const VoiceTrack& track, std::int64_t ms) {
  return (ms - track.origin_ms) / kVoiceFrameMs;
}

std::int64_t ms_of(const VoiceTrack& track, std::int64_t frame) { return track.origin_ms + frame * kVoiceFrameMs; }

}  // namespace

std::int64_t voice_stop(const VoiceTrack& track, std::int64_t from_ms, std::int64_t limit_ms, const VoiceRule& rule) {
  const auto frames = static_cast<std::int64_t>(track.level_db.size());
  if (frames == 0) return from_ms;
  const std::int64_t needed = std::max<std::int64_t>(1, (rule.quiet_ms + kVoiceFrameMs - 1) / kVoiceFrameMs);
  std::int64_t quiet_from = -1;
  for (std::int64_t f = std::max<std::int64_t>(0, frame_of(track, from_ms)); f < frames; ++f) {
    // Quiet up to the next word: the voice stopped there, however short.
    if (std::max(from_ms, ms_of(track, f)) >= limit_ms)
      return quiet_from >= 0 ? std::max(from_ms, ms_of(track, quiet_from)) : std::max(from_ms, limit_ms);
    if (voiced(track, f, rule)) {
      quiet_from = -1;
      continue;
    }
    if (quiet_from < 0) quiet_from = f;
    if (f - quiet_from + 1 >= needed) return std::max(from_ms, ms_of(track, quiet_from));
  }
  // The track ended first.
  return quiet_from >= 0 ? std::max(from_ms, ms_of(track, quiet_from))
                         : std::min(limit_ms, std::max(from_ms, ms_of(track, frames)));
}

std::int64_t voice_start(const VoiceTrack& track, std::int64_t from_ms, std::int64_t limit_ms,
                         const VoiceRule& rule) {
  const auto frames = static_cast<std::int64_t>(track.level_db.size());
  if (frames == 0) return from_ms;
  const std::int64_t needed = std::max<std::int64_t>(1, (rule.quiet_ms + kVoiceFrameMs - 1) / kVoiceFrameMs);
  std::int64_t quiet_to = -1;  // one past the quiet run's last frame
  // The frame holding from_ms is the first looked at: a voice starting
  // inside it starts no later than from_ms.
  for (std::int64_t f = std::min(frames - 1, frame_of(track, from_ms)); f >= 0; --f) {
    // Quiet back to the word before: the voice started here, however short.
    if (ms_of(track, f + 1) <= limit_ms)
      return quiet_to >= 0 ? std::min(from_ms, ms_of(track, quiet_to)) : std::min(from_ms, limit_ms);
    if (voiced(track, f, rule)) {
      quiet_to = -1;
      continue;
    }
    if (quiet_to < 0) quiet_to = f + 1;
    if (quiet_to - f >= needed) return std::min(from_ms, ms_of(track, quiet_to));
  }
  // The track began first.
  return quiet_to >= 0 ? std::min(from_ms, ms_of(track, quiet_to))
                       : std::max(limit_ms, std::min(from_ms, ms_of(track, 0)));
}

}  // namespace base

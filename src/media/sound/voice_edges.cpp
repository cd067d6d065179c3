/*
 * Cuts a stretch of a media file's sound out with ffmpeg and moves a clip's edges outward to where
 * the voice starts and stops. The limits for each edge come first, from the reach and the
 * neighbouring words; the sound is then read with a margin beyond them, turned into one voice
 * track, and both edges are looked up in that track.
 */
#include "media/sound/voice_edges.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "app/tools.h"
#include "base/process.h"
#include "base/voice_activity.h"

namespace tv {
namespace {

constexpr int kRate = 16000;
// Sound read beyond the reach on each side: the noise floor is read over
// the whole stretch, which then holds a few pauses besides the clip's own.
constexpr std::int64_t kMarginMs = 3000;

// The sound from `from_ms` to `to_ms`, mono at kRate.
base::Result<std::vector<std::int16_t>> sound_between(const std::filesystem::path& media, std::int64_t from_ms,
                                                      std::int64_t to_ms) {
  base::RunOptions run;
  // The seek and duration stand before "-i", so they apply to the input and ffmpeg need not decode
  // everything ahead of the stretch.
  run.argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string(),
              "-hide_banner",
              "-loglevel",
              "error",
              "-nostdin",
              "-ss",
              std::to_string(from_ms / 1000.0),
              "-t",
              std::to_string((to_ms - from_ms) / 1000.0),
              "-i",
              media.string(),
              "-vn",
              "-ac",
              "1",
              "-ar",
              std::to_string(kRate),
              "-f",
              "s16le",
              "pipe:1"};
  run.capture_stderr = true;
  run.timeout = std::chrono::minutes(2);
  auto done = base::run(run);
  if (!done) return done.error();
  // A successful exit with no bytes is also an error, so callers never get an empty sample list.
  if (!done->success() || done->out.empty())
    return base::Error("the sound could not be read: " + done->status_text());
  // The division rounds down, so an odd trailing byte is dropped.
  std::vector<std::int16_t> samples(done->out.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), done->out.data(), samples.size() * sizeof(std::int16_t));
  return samples;
}

}  // namespace

base::Result<ClipEdges> widened_to_voice(const std::filesystem::path& media, ClipEdges clip,
                                         NeighbourWords neighbours) {
  if (clip.end_ms < clip.start_ms) return clip;
  std::int64_t start_limit = std::max<std::int64_t>(0, clip.start_ms - kMostVoiceReachMs);
  // The inner min keeps the limit from passing the clip's own start when words overlap: for a
  // start of 5000, a previous end of 4600 gives 4600, while 5200 gives 5000.
  if (neighbours.previous_end_ms) start_limit = std::max(start_limit, std::min(clip.start_ms, *neighbours.previous_end_ms));
  std::int64_t end_limit = clip.end_ms + kMostVoiceReachMs;
  if (neighbours.next_start_ms) end_limit = std::min(end_limit, std::max(clip.end_ms, *neighbours.next_start_ms));

  const std::int64_t from_ms = std::max<std::int64_t>(0, start_limit - kMarginMs);
  auto samples = sound_between(media, from_ms, end_limit + kMarginMs);
  if (!samples) return samples.error();
  const base::VoiceTrack track = base::voice_track(*samples, kRate, from_ms);
  return ClipEdges{base::voice_start(track, clip.start_ms, start_limit),
                   base::voice_stop(track, clip.end_ms, end_limit)};
}

}  // namespace tv

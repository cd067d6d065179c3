/*
 * Buffers samples as they arrive and cuts them into numbered pieces at pauses. feed() measures
 * each whole frame once, and when the longest length is buffered it lets longest_pause() choose
 * the cut; finish() sends the remainder through the same cut(). It must come after the last
 * feed().
 */
#include "transcription/audio_pieces.h"

#include <algorithm>
#include <span>

#include "transcription/pause_finder.h"
#include "transcription/speech_recognizer.h"

namespace localbackend {
namespace {

constexpr std::size_t kFrameBytes = kLevelFrameSamples * 2;

std::size_t frames_of(double seconds) {
  return std::max<std::size_t>(
      1, static_cast<std::size_t>(seconds * SpeechRecognizer::kSampleRate / kLevelFrameSamples));
}

}  // namespace

PieceCutter::PieceCutter(PieceLengths lengths)
    : shortest_frames_(frames_of(lengths.shortest_s)),
      longest_frames_(std::max(shortest_frames_ + 1, frames_of(lengths.longest_s))) {}

void PieceCutter::feed(std::string_view pcm_bytes, const HandOn& hand_on) {
  pcm_.append(pcm_bytes);
  const std::size_t whole = pcm_.size() / kFrameBytes;
  if (whole > levels_.size()) {
    auto more = frame_levels(std::string_view(pcm_).substr(levels_.size() * kFrameBytes,
                                                           (whole - levels_.size()) * kFrameBytes));
    levels_.insert(levels_.end(), more.begin(), more.end());
  }
  while (levels_.size() >= longest_frames_) {
    // Within the window of allowed ends only: a pause before the shortest
    // length would make a piece too short to be worth its own recogniser.
    const std::span<const float> window(levels_.data() + shortest_frames_, longest_frames_ - shortest_frames_);
    const QuietRun pause = longest_pause(window).value_or(QuietRun{});
    // With the default lengths, a 40-frame pause starting 1000 frames into the window cuts at 9000
    // + 1000 + 20 = 10020 frames, or 100.2 s.
    cut(shortest_frames_ + pause.first + pause.count / 2, hand_on);
  }
}

void PieceCutter::finish(const HandOn& hand_on) {
  pcm_.resize(pcm_.size() - pcm_.size() % 2);
  // The extra frame takes in a partial frame at the end, which has no level; cut() limits it to
  // the bytes held.
  if (!pcm_.empty()) cut(levels_.size() + 1, hand_on);
}

void PieceCutter::cut(std::size_t frames, const HandOn& hand_on) {
  const std::size_t bytes = std::min(pcm_.size(), frames * kFrameBytes);
  AudioPiece piece;
  piece.index = next_index_++;
  piece.first_sample = first_sample_;
  piece.pcm = pcm_.substr(0, bytes);
  pcm_.erase(0, bytes);
  // Levels leave together with their bytes, so levels_[0] still describes the first frame of pcm_.
  levels_.erase(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(std::min(frames, levels_.size())));
  first_sample_ += static_cast<std::int64_t>(bytes / 2);
  hand_on(std::move(piece));
}

}  // namespace localbackend

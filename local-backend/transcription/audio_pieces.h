#pragma once
// A recording cut into pieces of a few minutes at its own pauses, so that
// each piece can be recognised on its own from a fresh recogniser. Each cut
// falls in the middle of the longest pause between a piece's shortest and
// longest length, and depends on the samples alone: the same recording is
// cut in the same places however it is read and however many pieces are
// recognised at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend {

struct PieceLengths {
  // A talk pauses longest between its thoughts; a minute of choice finds
  // one, and pieces of two minutes or so keep every core busy until the end
  // of an hour's recording.
  double shortest_s = 90;
  double longest_s = 150;
};

struct AudioPiece {
  std::size_t index = 0;          // from 0, in the recording's order
  std::int64_t first_sample = 0;  // where it starts in the recording
  std::string pcm;                // little-endian 16-bit mono samples at 16 kHz
};

class PieceCutter {
 public:
  using HandOn = std::function<void(AudioPiece)>;

  explicit PieceCutter(PieceLengths lengths = {});

  // Takes the recording's next bytes (any split) and hands on each piece
  // whose end is known.
  void feed(std::string_view pcm_bytes, const HandOn& hand_on);
  // Hands on what is left as the last piece (nothing for no samples).
  void finish(const HandOn& hand_on);

 private:
  void cut(std::size_t frames, const HandOn& hand_on);

  std::size_t shortest_frames_;
  std::size_t longest_frames_;
  std::string pcm_;             // the piece being read, from its first sample
  std::vector<float> levels_;   // the level of each whole frame of pcm_
  std::int64_t first_sample_ = 0;
  std::size_t next_index_ = 0;
};

}  // namespace localbackend

#pragma once
// The decode thread: one packet loop for the life of a player. It obeys the
// player's control state (seeks, pause, play range, gaps, rate), hands BGRA
// frames (scaled to the view's size, converted only when they will be
// shown) to the present loop and float samples to the player's ring, and
// keeps picture and sound aligned by re-anchoring the clock and numbering
// seeks with a generation carried by every frame.

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "native_player/audio/audio_feed.h"
#include "native_player/audio/playback_clock.h"
#include "native_player/player/commands.h"
#include "native_player/present/frame_buffers.h"
#include "native_player/present/frame_channel.h"
#include "native_player/present/frame_view.h"

namespace tv::player {

struct DecodeInputs {
  std::string path;
  std::int64_t initial_start_ms = 0;
  std::uint32_t device_rate = 48000;
  std::uint16_t device_channels = 2;
  std::shared_ptr<AudioFeed> feed;  // the decode thread is the ring's producer
  std::shared_ptr<FrameChannel> frames;
  std::shared_ptr<PlaybackClock> clock;
  std::shared_ptr<PlayerControl> control;
  // The size the view draws at (none: full frames), and where picture
  // buffers come from (none: the loop makes its own pool).
  std::shared_ptr<const WantedSize> wanted;
  std::shared_ptr<FrameBufferPool> buffers;
};

// Runs the loop; an error (opening the file, the streams, the decoders)
// becomes one "[native_player decode]" line. The frame channel is closed at
// the end so the present loop sees the decode side gone.
void decode_thread_main(DecodeInputs in);
base::Status run_decode_loop(const DecodeInputs& in);

}  // namespace tv::player

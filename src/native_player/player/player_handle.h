#pragma once
// What the reconciler needs of a built player: commands, its clock, its view
// with the crop state, its sync readout and its feed of the audio pump.
// Releasing it is destroying it (that stops and joins its threads).

#include <cstdint>
#include <memory>

#include "native_player/audio/audio_feed.h"
#include "native_player/player/commands.h"
#include "native_player/present/frame_view.h"
#include "native_player/present/present_loop.h"

namespace tv::player {

class PlayerHandle {
 public:
  virtual ~PlayerHandle() = default;
  virtual void send(Cmd c) = 0;
  virtual std::int64_t clock_ms() = 0;
  virtual std::shared_ptr<FrameView> view() = 0;
  virtual AvSync& av() = 0;
  virtual std::shared_ptr<AudioFeed> feed() = 0;

  void play() { send(cmd::Play{}); }
  void pause() { send(cmd::Pause{}); }
  void seek(std::int64_t ms);
};

}  // namespace tv::player

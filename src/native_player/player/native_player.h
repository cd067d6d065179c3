#pragma once
// A built player: its three threads (decode, present, command), its clock,
// its view and its feed of the audio pump. Destroying it releases it: it
// detaches only its own feed, stops and joins its threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "native_player/audio/audio_feed.h"
#include "native_player/audio/pump.h"
#include "native_player/player/commands.h"
#include "native_player/player/player_handle.h"
#include "native_player/present/frame_buffers.h"
#include "native_player/present/frame_channel.h"
#include "native_player/present/frame_view.h"
#include "native_player/present/present_loop.h"

namespace tv::player {

// Makes the view a player draws into, at the probed video size.
using ViewFactory = std::function<base::Result<std::shared_ptr<FrameView>>(std::uint32_t w, std::uint32_t h)>;

struct BuildEnv {
  Pump* pump = nullptr;  // the process pump when null
  ViewFactory make_view;
  base::Clock* time = nullptr;  // the process clock when null
};

class NativePlayer final : public PlayerHandle {
 public:
  ~NativePlayer() override;
  NativePlayer(const NativePlayer&) = delete;
  NativePlayer& operator=(const NativePlayer&) = delete;

  void send(Cmd c) override { commands_->send(std::move(c)); }
  std::int64_t clock_ms() override { return clock_->now_ms(); }
  std::shared_ptr<FrameView> view() override { return view_; }
  AvSync& av() override { return *av_; }
  std::shared_ptr<AudioFeed> feed() override { return feed_; }

  const std::string& path() const { return path_; }
  PlaybackClock& clock() { return *clock_; }
  PlayerControl& control() { return *control_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Picture buffers handed out and made so far (the bench's figures).
  const FrameBufferPool& buffers() const { return *buffers_; }

 private:
  friend base::Result<std::unique_ptr<NativePlayer>> build_player(const std::string&, std::int64_t, BuildEnv&);
  NativePlayer() = default;
  void release();

  std::string path_;
  std::uint32_t width_ = 0, height_ = 0;
  Pump* pump_ = nullptr;
  std::shared_ptr<CommandChannel> commands_;
  std::shared_ptr<PlayerControl> control_;
  std::shared_ptr<PlaybackClock> clock_;
  std::shared_ptr<FrameChannel> frames_;
  std::shared_ptr<FrameBufferPool> buffers_;
  std::shared_ptr<AudioFeed> feed_;
  std::shared_ptr<FrameView> view_;
  std::shared_ptr<AvSync> av_;
  std::vector<std::thread> threads_;
};

// Probes the size, makes the clock, channels, ring, view and control, and
// starts the three threads. The player's feed is not attached to the pump:
// the reconciler attaches it when it installs the player.
base::Result<std::unique_ptr<NativePlayer>> build_player(const std::string& path, std::int64_t start_ms,
                                                         BuildEnv& env);

// The probed video size: 1920 x 1080 when the file, its video stream or its
// decoder cannot tell.
std::pair<std::uint32_t, std::uint32_t> probe_video_size(const std::string& path);

}  // namespace tv::player

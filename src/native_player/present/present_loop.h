#pragma once
// The present loop: paces decoded frames against the playback clock, drops
// frames a seek made obsolete, corrects the clock when picture and sound
// drift apart, and hands the rest to the view.

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "native_player/audio/audio_feed.h"
#include "native_player/audio/playback_clock.h"
#include "native_player/player/commands.h"
#include "native_player/present/frame_channel.h"
#include "native_player/present/frame_view.h"

namespace tv::player {

// The last painted picture time and the clock at that paint, for the overlay
// page's sync readout; -1 until the first playing paint.
struct AvSync {
  std::atomic<std::int64_t> image_ms{-1};
  std::atomic<std::int64_t> audio_ms{-1};
};

struct PresentInputs {
  FrameChannel& frames;
  FrameView& view;
  PlaybackClock& clock;
  PlayerControl& control;
  AvSync& av;
  base::Clock& time;  // sleeps and the timing lines
  std::int64_t video_latency_ms = 0;
  const AudioFeed* feed = nullptr;  // ring depth for the hitch lines
};

class Presenter {
 public:
  explicit Presenter(PresentInputs in);

  // Receives and handles frames until the stop flag is set.
  void run();
  // Steps after the receive for one frame (tests drive this directly).
  void handle(VideoFrame frame);
  // A frame taken from the channel while catching up but not due yet; run()
  // handles it before receiving again.
  std::optional<VideoFrame> take_ahead() { return std::exchange(ahead_, std::nullopt); }

  std::uint64_t painted() const { return painted_; }

 private:
  enum class Outcome { painted, dropped, stopped };
  Outcome pace(VideoFrame& f);
  // Hands the frame's bytes to the view; `order`: whether it follows the
  // picture painted before in play.
  bool paint(VideoFrame& f, FrameView::Order order = FrameView::Order::replaces);
  void after_playing_paint(const VideoFrame& f);

  PresentInputs in_;
  std::int64_t t0_;
  // The first frame of the channel that was not due yet when catching up.
  std::optional<VideoFrame> ahead_;
  static constexpr std::int64_t kNone = INT64_MIN;
  std::int64_t last_pts_ = kNone;
  std::optional<std::uint64_t> last_gen_;
  std::uint32_t consec_ = 0;
  bool post_seek_ = false;
  bool first_frame_ = true;
  bool first_pixel_ = true;
  std::optional<std::int64_t> prev_paint_ms_;
  std::uint64_t painted_ = 0;
  std::uint32_t presented_ = 0;
  std::uint32_t cadence_count_ = 0;
  std::uint32_t lt16_ = 0, b25_ = 0, b50_ = 0, b80_ = 0, b150_ = 0;
  std::int64_t max_dt_ = 0;
};

void present_loop(PresentInputs in);

}  // namespace tv::player

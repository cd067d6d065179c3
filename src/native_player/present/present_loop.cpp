/*
 * Takes decoded frames from the channel and paints them by the playback clock. run() fetches a
 * frame, handle() moves on to the newest due one and rejects frames that are stale or out of
 * order, and pace() waits, paints, drops or moves the clock. Frames carry a seek generation;
 * last_gen_ and last_pts_ hold what the last paint left for comparison, and post_seek_ marks the
 * time after a seek when the clock may still follow the picture.
 */
#include "native_player/present/present_loop.h"

#include <algorithm>
#include <utility>

#include "base/log.h"

namespace tv::player {

Presenter::Presenter(PresentInputs in) : in_(in), t0_(in.time.mono_ms()) {}

void Presenter::run() {
  while (!in_.control.stop.load()) {
    // A frame set aside by handle() left the channel first, so it goes before those still queued.
    std::optional<VideoFrame> f = std::exchange(ahead_, std::nullopt);
    if (!f) f = in_.frames.recv_for(std::chrono::milliseconds(200));
    if (!f) {
      // A closed channel returns at once: poll the stop flag without spinning.
      if (in_.frames.closed() && !in_.control.stop.load()) in_.time.sleep_ms(20);
      continue;
    }
    handle(std::move(*f));
  }
}

void Presenter::handle(VideoFrame frame) {
  const std::uint64_t g = in_.control.seek_gen.load();
  if (!in_.control.paused.load()) {
    // Catch up to the newest frame that is already due. The decode thread
    // runs up to the ring's half second ahead, so the channel usually holds
    // frames still to come: those stay queued for their own turn (skipping
    // to the newest queued frame would show a fraction of the frames).
    const std::int64_t due = in_.clock.now_ms() + in_.video_latency_ms + 16;
    std::size_t fresh = 0, stale = 0;
    // With the clock at 1000 and no latency offset, due is 1016: of frames at 960, 1000 and 1040,
    // the one at 1000 goes on to be painted and 1040 waits in ahead_.
    while (frame.pts_ms <= due) {
      std::optional<VideoFrame> more = std::exchange(ahead_, std::nullopt);
      if (!more) more = in_.frames.try_recv();
      if (!more) break;
      if (more->gen < g) {
        ++stale;
      } else if (more->pts_ms <= due || more->gen != frame.gen) {
        ++fresh;
        frame = std::move(*more);
      } else {
        ahead_ = std::move(more);
        break;
      }
    }
    if (fresh + stale > 0) {
      base::diag("diag/scrub", "present: drained {} fresh + {} stale → painting pts={} gen={}", fresh, stale,
                 frame.pts_ms, frame.gen);
    }
  }
  // A paused pass drains nothing and the channel may have held nothing newer, so the frame itself
  // can still be from before the seek.
  if (frame.gen < g) {
    base::diag("diag/scrub", "present: dropping STALE frame pts={} frame_gen={} cur_gen={}", frame.pts_ms, frame.gen,
               g);
    return;
  }
  // A new generation may start earlier in the video, so the order check starts over.
  if (!last_gen_ || frame.gen != *last_gen_) {
    last_pts_ = kNone;
  } else if (last_pts_ != kNone && !frame.redraw) {
    // After a paint at 5000, a frame at 4900 is dropped, while one at 4700 is 300 ms back and
    // counts as a real jump. Clearing last_gen_ then makes pace() paint it without waiting.
    const std::int64_t d = last_pts_ - frame.pts_ms;
    if (d >= 0 && d < 250) {
      base::diag("diag/drop", "out-of-order pts={} ≤ last_painted={} — dropping", frame.pts_ms, last_pts_);
      return;
    }
    if (d >= 250) {
      base::diag("diag/scrub",
                 "corrective post-seek frame pts={} (was last_painted={}, gap={}ms) — accepting + force-painting",
                 frame.pts_ms, last_pts_, d);
      last_pts_ = kNone;
      last_gen_.reset();
    }
  }
  if (first_frame_) {
    first_frame_ = false;
    base::diag("present/timing", "first frame received +{}ms (pts={} clock={})", in_.time.mono_ms() - t0_,
               frame.pts_ms, in_.clock.now_ms());
  }
  pace(frame);
}

Presenter::Outcome Presenter::pace(VideoFrame& f) {
  // Each pass reads stop, pause, seek and clock anew, since they may change during a sleep. A
  // positive delta means the frame is early; from -80 to 16 ms it is painted without waiting.
  for (;;) {
    if (in_.control.stop.load()) return Outcome::stopped;
    if (in_.control.paused.load()) {
      paint(f);
      base::diag("diag/scrub", "present(paused): frame pts={} gen={}", f.pts_ms, f.gen);
      if (first_pixel_) {
        first_pixel_ = false;
        base::diag("present/timing", "FIRST PIXEL ON SCREEN +{}ms (paused-preview)", in_.time.mono_ms() - t0_);
      }
      // With the generation stored, resuming without another seek goes on to normal pacing.
      last_gen_ = in_.control.seek_gen.load();
      last_pts_ = f.pts_ms;
      return Outcome::painted;
    }
    const std::uint64_t c = in_.control.seek_gen.load();
    const std::int64_t clock_v = in_.clock.now_ms() + in_.video_latency_ms;
    const std::int64_t delta = f.pts_ms - clock_v;
    // The first picture after a seek is shown however far off the clock is; post_seek_ then lets
    // following frames correct the clock.
    if (!last_gen_ || c != *last_gen_) {
      paint(f);
      base::diag("diag/scrub", "present(playing): first-post-seek paint pts={} clock={} delta={} gen={}", f.pts_ms,
                 clock_v, delta, c);
      last_gen_ = c;
      last_pts_ = f.pts_ms;
      consec_ = 0;
      post_seek_ = true;
      return Outcome::painted;
    }
    if (delta < -80) {
      if (consec_ < UINT32_MAX) ++consec_;
      if (consec_ == 1 || consec_ % 30 == 0) {
        base::diag("diag/drop", "late pts={} clock={} delta={} consec={}", f.pts_ms, clock_v, delta, consec_);
      }
      const std::int64_t backward = clock_v - f.pts_ms;
      // Up to nine late frames in a row are dropped to let the picture catch up with the clock.
      if (consec_ <= 9 && !post_seek_) return Outcome::dropped;
      // The tenth decides: 150 ms behind, the clock is set back to the frame; 300 ms behind, the
      // frame is dropped and the count restarts. After a seek the first late frame moves the
      // clock, whatever the distance.
      if (consec_ >= 10 && !post_seek_ && backward > 200) {
        base::diag("diag/drop", "consec={} post_seek={} — SKIP re-anchor (backward={}ms > 200ms cap); dropping frame "
                   "to catch up", consec_, post_seek_, backward);
        post_seek_ = false;
        consec_ = 0;
        return Outcome::dropped;
      }
      base::diag("diag/drop", "consec={} post_seek={} — re-anchoring clock from {} to {} (backward={}ms)", consec_,
                 post_seek_, clock_v, f.pts_ms, backward);
      in_.clock.reanchor(f.pts_ms);
      consec_ = 0;
      continue;
    }
    if (delta > 16) {
      // The first early frame after a seek pulls the clock forward to itself, once, and is painted
      // without a wait.
      if (post_seek_) {
        base::diag("diag/gap", "post_seek_reanchor: re-anchor early pts={} clock={} delta={}", f.pts_ms, clock_v,
                   delta);
        in_.clock.reanchor(f.pts_ms);
        post_seek_ = false;
        consec_ = 0;
      } else {
        // The 50 ms cap keeps stop, pause and seeks noticed. A frame 40 ms early sleeps 32, and
        // with about 8 left the next pass paints it.
        in_.time.sleep_ms(std::min<std::int64_t>(delta - 8, 50));
        // A clock that stood still during the sleep might never reach the frame, so it is painted
        // now.
        if (in_.clock.now_ms() + in_.video_latency_ms != clock_v) continue;
      }
    } else {
      if (consec_ > 0) {
        base::diag("diag/scrub", "present(playing): caught up after {} drops, pts={} delta={}", consec_, f.pts_ms,
                   delta);
      }
      consec_ = 0;
      post_seek_ = false;
    }
    if (paint(f, FrameView::Order::follows)) after_playing_paint(f);
    return Outcome::painted;
  }
}

// The bytes move out of the frame, so it can be uploaded only once; its times stay readable. False
// means the upload failed; a failed present is logged but still counts as painted.
bool Presenter::paint(VideoFrame& f, FrameView::Order order) {
  select_crop_center(in_.view.crop(), f.pts_ms);
  if (auto st = in_.view.upload_frame(std::move(f.bgra), f.width, f.height, order); !st) {
    base::diag("native_player present", "upload: {}", st.error().chain());
    return false;
  }
  if (auto st = in_.view.present(); !st) base::diag("native_player present", "present: {}", st.error().chain());
  ++painted_;
  return true;
}

// Only paced paints come here; paused previews and the first paint after a seek stay out of the
// cadence figures.
void Presenter::after_playing_paint(const VideoFrame& f) {
  last_pts_ = f.pts_ms;
  const std::int64_t now = in_.time.mono_ms();
  if (prev_paint_ms_) {
    const std::int64_t dt = now - *prev_paint_ms_;
    max_dt_ = std::max(max_dt_, dt);
    // Gaps of 16 to 24 ms fall in no group and show only in the maximum.
    if (dt < 16) ++lt16_;
    else if (dt >= 25 && dt < 50) ++b25_;
    else if (dt >= 50 && dt < 80) ++b50_;
    else if (dt >= 80 && dt < 150) ++b80_;
    else if (dt >= 150) ++b150_;
    if (dt >= 80) {
      // The counters are read one after the other, so popped may come out ahead; the log then
      // shows 0 instead of a wrapped difference.
      const std::uint64_t pushed = in_.feed ? in_.feed->pushed_frames.load() : 0;
      const std::uint64_t popped = in_.feed ? in_.feed->popped_frames.load() : 0;
      base::diag("diag/hitch", "dt={}ms pts={} ring_frames={} (pushed={} popped={})", dt, f.pts_ms,
                 pushed > popped ? pushed - popped : 0, pushed, popped);
    }
    if (++cadence_count_ % 60 == 0) {
      base::diag("diag/cadence", "last 60 paints: lt16={} 25-50={} 50-80={} 80-150={} 150+={} max={}ms", lt16_, b25_,
                 b50_, b80_, b150_, max_dt_);
      lt16_ = b25_ = b50_ = b80_ = b150_ = 0;
      max_dt_ = 0;
    }
  }
  const std::int64_t audio = in_.clock.now_ms();
  in_.av.image_ms.store(f.pts_ms);
  in_.av.audio_ms.store(audio);
  if (presented_ % 6 == 0) {
    base::diag("av-sync", "image={} audio={} offset={}", f.pts_ms, audio, f.pts_ms - audio);
  }
  if (first_pixel_) {
    first_pixel_ = false;
    base::diag("present/timing", "FIRST PIXEL ON SCREEN +{}ms", now - t0_);
  }
  if (presented_ == 29) {
    base::diag("present", "30 frames presented OK");
    presented_ = 30;
  } else if (presented_ == 299) {
    base::diag("present", "300 frames presented OK");
    presented_ = 300;
  } else {
    ++presented_;
  }
  prev_paint_ms_ = now;
}

void present_loop(PresentInputs in) { Presenter(in).run(); }

}  // namespace tv::player

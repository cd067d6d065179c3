/*
 * Carries overlay frames from the helper processes to the encoder in two stages. Each reader pairs
 * a requested index with the next reply on its pipe and pushes the result to a shared queue; the
 * writer holds early arrivals in a heap until their turn comes. Pixel buffers come from the pool,
 * travel inside the message and are retired to the pool when a newer full frame replaces them.
 * Both stages tell the queues when they return, so that the other side does not wait for a peer
 * that has stopped.
 */
#include "render/helper_frames.h"

#include <queue>
#include <vector>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/log.h"
#include "render/os_error.h"

namespace tv::render {
namespace {

struct ByIndex {
  // The comparison is reversed because std::priority_queue keeps its largest element on top; this
  // way the lowest index surfaces first.
  bool operator()(const OverlayFrame& a, const OverlayFrame& b) const { return a.index > b.index; }
};

void send_progress(const ProgressSender& progress, std::uint64_t done, std::uint64_t total) {
  if (progress) progress->send(progress::Overlay{done, total});
}

double secs_since(std::int64_t start_ms) {
  return static_cast<double>(base::clock().mono_ms() - start_ms) / 1000.0;
}

}  // namespace

// Reads one renderer's replies in request order and forwards them. A full
// frame is read straight into a buffer of its own, which the writer keeps or
// releases.
void read_helper_frames(BoundedQueue<std::uint64_t>& requests, BoundedQueue<OverlayFrame>& frames,
                        unsigned k, std::uint64_t frame_size, base::UniqueFd out, FramePool& pool) {
  for (;;) {
    auto index = requests.pop();
    if (!index) break;
    char marker = 0;
    int rc = out.read_exact(&marker, 1);
    if (rc != 0) {
      base::diag(fmt::format("overlay-reader {}", k), "EOF (marker) at idx {}: {}", *index,
                 rc < 0 ? std::string("failed to fill whole buffer") : os_error_text(rc));
      break;
    }
    OverlayFrame msg{*index, {}};
    if (marker != 0) {
      // An empty buffer for a frame that has bytes is treated as out of memory, since the writer
      // would otherwise take it for a duplicate.
      msg.pixels = pool.take();
      if (frame_size == 0)
        rc = 0;
      else if (msg.pixels.empty())
        rc = ENOMEM;
      else
        rc = out.read_exact(reinterpret_cast<char*>(msg.pixels.data()), msg.pixels.size());
      if (rc != 0) {
        base::diag(fmt::format("overlay-reader {}", k), "EOF (frame) at idx {}: {}", *index,
                   rc < 0 ? std::string("failed to fill whole buffer") : os_error_text(rc));
        break;
      }
    }
    if (!frames.push(std::move(msg))) break;
  }
  // Each way out of the loop ends here, a cut-short reply included, so both queues learn that this
  // reader is gone.
  out.reset();
  requests.receiver_done();
  frames.sender_done();
}

// Writes the frames to the encoder strictly by index, repeating the last full
// frame for every duplicate.
base::Status write_overlay_frames(BoundedQueue<OverlayFrame>& frames, std::int64_t start_ms,
                                  const ProgressSender& progress, std::uint64_t frame_count,
                                  base::UniqueFd encoder_in, FramePool& pool) {
  std::priority_queue<OverlayFrame, std::vector<OverlayFrame>, ByIndex> pending;
  std::uint64_t next = 0;
  std::uint64_t duplicates = 0;
  FrameBuffer last;
  std::uint64_t sent = 0;
  auto fail = [&](base::Error e) {
    frames.receiver_done();
    encoder_in.reset();
    return base::Status(std::move(e));
  };
  while (next < frame_count) {
    auto msg = frames.pop();
    if (!msg) break;
    pending.push(std::move(*msg));
    // One arrival can release several frames: with next = 5 while 6 and 7 wait, frame 5 sends all
    // three.
    while (!pending.empty() && pending.top().index == next) {
      // top() is const, so the cast is needed to move the pixels out. The heap order survives
      // because the move leaves index unchanged, and the element is popped at once.
      OverlayFrame f = std::move(const_cast<OverlayFrame&>(pending.top()));
      pending.pop();
      if (!f.pixels.empty()) {
        // The old buffer retires with the byte total reached after its last write; sent_up_to
        // below reports each new total to the pool.
        if (!last.empty()) pool.retire(std::move(last), sent);
        last = std::move(f.pixels);
      } else {
        ++duplicates;
        if (last.empty())
          return fail(base::make_error("duplicate frame {} with no prior real frame", f.index));
      }
      if (auto err = send_frame(encoder_in.get(), last))
        return fail(
            base::make_error("ffmpeg stdin EPIPE at frame {}: {}", f.index, os_error_text(*err)));
      sent += last.size();
      pool.sent_up_to(sent);
      if (f.index % 30 == 0) {
        base::diag("overlay", "frame {}/{} (elapsed {:.1f}s, {} dup)", f.index, frame_count,
                   secs_since(start_ms), duplicates);
        send_progress(progress, f.index, frame_count);
      }
      ++next;
    }
  }
  frames.receiver_done();
  const double savings =
      frame_count ? static_cast<double>(duplicates) / static_cast<double>(frame_count) * 100.0
                  : 0.0;
  base::diag("overlay", "dedup: {}/{} frames were duplicates ({:.0f}% snapshot savings)",
             duplicates, frame_count, savings);
  send_progress(progress, frame_count, frame_count);
  encoder_in.reset();
  // The queue can end while later frames still wait for a missing index, so a short count is an
  // error.
  if (next < frame_count)
    return base::make_error("writer drained {}/{} before all readers finished", next, frame_count);
  return base::ok_status();
}

}  // namespace tv::render

#pragma once
// The render helpers' replies on the overlay pass: for each requested frame a
// marker byte, 0 for "same as the frame before" or anything else followed by
// one whole frame of pixels, read back in request order and written to the
// encoder strictly by frame index. A helper is another process: its replies
// may end early or say "unchanged" before any frame was drawn, and neither
// may crash or stall the pass.

#include <cstdint>

#include "base/error.h"
#include "base/unique_fd.h"
#include "render/bounded_queue.h"
#include "render/frame_buffer.h"
#include "render/render_progress.h"

namespace tv::render {

// A frame from a reader to the writer: empty pixels mean "same as the frame
// before it".
struct OverlayFrame {
  std::uint64_t index = 0;
  FrameBuffer pixels;
};

// Reads one helper's replies (`out`) for the frame indexes `requests` yields
// and forwards them to `frames`, until either ends or a reply is cut short.
// A full frame is read straight into a buffer of `pool`, which the writer
// keeps or releases. Finishes as one sender of `frames`.
void read_helper_frames(BoundedQueue<std::uint64_t>& requests, BoundedQueue<OverlayFrame>& frames,
                        unsigned k, std::uint64_t frame_size, base::UniqueFd out, FramePool& pool);

// Writes frames 0 .. frame_count-1 to the encoder's input strictly by index,
// repeating the last full frame for every duplicate. Errors: "duplicate frame
// {} with no prior real frame", "ffmpeg stdin EPIPE at frame {}: {}",
// "writer drained {}/{} before all readers finished".
base::Status write_overlay_frames(BoundedQueue<OverlayFrame>& frames, std::int64_t start_ms,
                                  const ProgressSender& progress, std::uint64_t frame_count,
                                  base::UniqueFd encoder_in, FramePool& pool);

}  // namespace tv::render

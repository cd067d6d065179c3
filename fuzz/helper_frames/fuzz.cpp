// A render helper's replies on the overlay pass: the leading bytes give the
// frame size and how many frames were asked for, the rest is what the helper
// wrote back. The replies go through the pass's own reader and writer, the
// encoder's side being /dev/null.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#include "fuzz/support/fuzz_support.h"
#include "render/helper_frames.h"
#include "render/overlay_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv::render;
  tv::fuzz::Input in(data, size);
  const std::uint64_t width = 1 + in.take_u64(1) % 4;
  const std::uint64_t height = 1 + in.take_u64(1) % 4;
  const std::uint64_t frame_count = in.take_u64(1) % 64;
  const std::uint64_t frame_size = width * height * 4;

  base::UniqueFd replies(::memfd_create("helper-replies", MFD_CLOEXEC));
  const std::string_view bytes = in.rest();
  if (!replies.valid() || replies.write_all(bytes) || ::lseek(replies.get(), 0, SEEK_SET) != 0)
    return 0;
  base::UniqueFd encoder(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  FramePool pool(frame_size, encoder.get());

  BoundedQueue<std::uint64_t> requests(frame_count + 1, 1);
  for (std::uint64_t i = 0; i < frame_count; ++i) requests.push(i);
  requests.sender_done();
  BoundedQueue<OverlayFrame> frames(kChunkFrames, 1);
  std::thread reader(read_helper_frames, std::ref(requests), std::ref(frames), 0u, frame_size,
                     std::move(replies), std::ref(pool));
  (void)write_overlay_frames(frames, 0, nullptr, frame_count, std::move(encoder), pool);
  reader.join();
  return 0;
}

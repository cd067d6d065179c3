// What ffmpeg prints while scenes are detected: showinfo's frame lines on
// standard error (the cut times) and -progress lines on standard output.
// The video decides much of it (its timestamps, its duration as probed).
// The first eight bytes are the probed duration.

#include <bit>
#include <cmath>
#include <cstdint>

#include "fuzz/support/fuzz_support.h"
#include "media/analysis/scene_detection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  const double duration = std::bit_cast<double>(in.take_u64());
  std::string_view rest = in.rest();
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == rest.npos ? rest.size() : nl + 1);
    (void)tv::parse_showinfo_pts(line);
    if (auto f = tv::parse_progress_fraction(line, duration))
      tv::fuzz::require(std::isfinite(*f) && *f >= 0.0 && *f <= 1.0, "progress within 0..1");
  }
  return 0;
}

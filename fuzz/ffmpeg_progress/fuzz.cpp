// ffmpeg's -progress output as a trim or crop job reads it: cut into lines
// as it arrives, each line parsed.
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/line_splitter.h"
#include "fuzz/support/fuzz_support.h"
#include "render/trim_crop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  // The total comes from probing the input file, which any file can make
  // huge; the elapsed time is the job's own clock.
  const double total = std::bit_cast<double>(in.take_u64());
  const double elapsed = static_cast<double>(in.take_u64(3)) / 16.0;
  if (!std::isfinite(total)) return 0;
  // The bytes arrive in reads of any size; lines are cut where they end.
  base::LineSplitter lines;
  const auto check = [&](std::string_view line) {
    tv::fuzz::require(line.size() <= base::kMaxLineBytes, "a line within the bound");
    if (auto p = tv::render::parse_progress_line(line, total, elapsed)) {
      tv::fuzz::require(p->percent >= 0.0f && p->percent <= 100.0f, "progress within 0..100");
      tv::fuzz::require(std::isfinite(p->eta_secs) && p->eta_secs >= 0.0f,
                        "a finite, non-negative time left");
    }
  };
  std::string_view rest = in.rest();
  for (std::size_t chunk = 1; !rest.empty(); chunk = chunk * 3 + 1) {
    const std::size_t n = std::min(chunk, rest.size());
    lines.feed(rest.substr(0, n), check);
    rest.remove_prefix(n);
  }
  lines.finish(check);
  return 0;
}

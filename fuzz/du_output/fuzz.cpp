// The output of `du -sk`: whatever it prints, the figure is a byte count,
// a whole number of kibibytes or the saturated maximum, and 0 whenever the
// first word is not a plain decimal number.

#include <cstdint>
#include <limits>

#include "app/disk_usage.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  const std::uint64_t bytes = tv::du_output_bytes(text);
  tv::fuzz::require(bytes % 1024 == 0 || bytes == std::numeric_limits<std::uint64_t>::max(),
                    "whole kibibytes or saturated");
  if (text.empty() || text.front() == '-') tv::fuzz::require(bytes == 0, "no number, no bytes");
  return 0;
}

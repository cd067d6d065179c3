// The Range header of a media request against a body of a given size.
#include "base/byte_range.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  const auto body_size = static_cast<std::int64_t>(in.take_u64() >> 1);
  if (auto r = base::parse_byte_range(in.rest(), body_size)) {
    tv::fuzz::require(r->first >= 0 && r->first <= r->last && r->last < body_size,
                      "a range lies inside the body");
  }
  return 0;
}

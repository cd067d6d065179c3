// A clip's params.json, legacy single-subtitle keys included.
#include "clips/clip_params.h"
#include "fuzz/support/fuzz_support.h"

// Bytes the parser rejects end the run without a check; params it accepts must survive being
// written out and parsed again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto params = tv::parse_clip_params(tv::fuzz::text_of(data, size)); params.ok())
    tv::fuzz::require_round_trip(*params, tv::parse_clip_params,
                                 "params.json reads back as written");
  return 0;
}

// clip.json, as the clip listings read it.
#include "clips/clip_record.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto clip = tv::parse_clip(tv::fuzz::text_of(data, size)); clip.ok())
    tv::fuzz::require_round_trip(*clip, tv::parse_clip, "clip.json reads back as written");
  return 0;
}

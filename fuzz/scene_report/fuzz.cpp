// A video's metadata/scenes.json.
#include "fuzz/support/fuzz_support.h"
#include "media/scene_report.h"

// Text the parser rejects returns 0 unchecked; an accepted report goes through the round trip with
// that same parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto r = tv::parse_scene_report(tv::fuzz::text_of(data, size)); r.ok())
    tv::fuzz::require_round_trip(*r, tv::parse_scene_report,
                                 "the scene report reads back as written");
  return 0;
}

// A clip's exports.json.
#include "clips/exports.h"
#include "fuzz/support/fuzz_support.h"

// A refused file passes without a check; an accepted one must come back through the same parser as
// it was written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto file = tv::parse_exports_file(tv::fuzz::text_of(data, size)); file.ok())
    tv::fuzz::require_round_trip(*file, tv::parse_exports_file,
                                 "exports.json reads back as written");
  return 0;
}

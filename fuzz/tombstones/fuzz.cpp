// workspace-sync/tombstones.json: the deleted items sync must not bring back.
#include "app/sync/tombstones.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto map = base::json::read_record<tv::TombstoneMap>(tv::fuzz::text_of(data, size)); map.ok())
    tv::fuzz::require_round_trip(*map, base::json::read_record<tv::TombstoneMap>,
                                 "tombstones read back as written");
  return 0;
}

// tessarvolde-session.json.
#include "app/session.h"
#include "fuzz/support/fuzz_support.h"

// A failed read is an ordinary outcome and returns 0; s is dereferenced only once ok() has held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto s = base::json::read_record<tv::Session>(tv::fuzz::text_of(data, size)); s.ok())
    tv::fuzz::require_round_trip(*s, base::json::read_record<tv::Session>,
                                 "the session reads back as written");
  return 0;
}

// storage/last-used.json.
#include "app/last_used.h"
#include "fuzz/support/fuzz_support.h"

// The result is dropped, so this checks only that parsing returns normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tv::parse_last_used(tv::fuzz::text_of(data, size));
  return 0;
}

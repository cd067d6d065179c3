// A message the page posts to the program, as the window hands it over.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/page_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::deliver_to_fresh_page(tv::fuzz::text_of(data, size));
  return 0;
}

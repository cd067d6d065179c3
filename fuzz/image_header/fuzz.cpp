// The header of a picture in the images folder (synced or dropped there by
// anyone): only its size is read, and a lying header must give none or a
// size, never a read past the bytes given.
#include "fuzz/support/fuzz_support.h"
#include "media/images/image_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tv::sniff_image_size(tv::fuzz::text_of(data, size));
  return 0;
}

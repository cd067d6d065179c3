// The update feed the backend serves: whatever comes back, the check either
// finds a manifest or none, and comparing its version never fails.

#include <cstdint>

#include "app/update/manifest.h"
#include "app/update/version.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto manifest = tv::parse_manifest(text)) {
    tv::fuzz::require(text.size() <= tv::kMaxFeedBytes, "a feed within its size");
    (void)tv::is_newer_version(manifest->version);
    // A version is never newer than itself, whatever it looks like.
    tv::fuzz::require(!tv::is_newer_version(manifest->version, manifest->version),
                      "no version is newer than itself");
  }
  // The numbers are read from any text, the feed's or not.
  (void)tv::version_numbers(text);
  return 0;
}

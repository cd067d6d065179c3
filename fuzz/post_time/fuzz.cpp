// A post time for display, from any text: never fails, and what it gives is
// the time line or the fallback (at most 16 characters of the input).
#include "app/social/post_time.h"
#include "base/unicode.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  const std::string shown = tv::format_post_time(text);
  if (base::text::is_valid_utf8(text)) {
    tv::fuzz::require(base::text::is_valid_utf8(shown), "a time text cut inside a character");
    tv::fuzz::require(base::text::count_chars(shown) <= 20, "a time text longer than its format");
  }
  return 0;
}

// What the user types or pastes into the composer's Quote field.
#include "fuzz/support/fuzz_support.h"
#include "ui/social/composer/composer_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto quote = tv::fuzz::text_of(data, size);
  if (const auto id = tv::tweet_id_from_quote(quote)) {
    tv::fuzz::require(!id->empty(), "an id has a digit");
    for (char c : *id) tv::fuzz::require(c >= '0' && c <= '9', "an id is ASCII digits only");
    tv::fuzz::require(quote.find(*id) != std::string::npos, "an id comes from the input");
  }
  return 0;
}

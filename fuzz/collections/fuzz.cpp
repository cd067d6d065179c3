// The collections files and favorites.json of a workspace.
#include "app/collections.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Collections = std::vector<tv::Collection>;
  // The same text is tried as both record types, since nothing in the input says which file it
  // stands for; the two checks are independent, so text refused as collections is still read as
  // favorites.
  const auto text = tv::fuzz::text_of(data, size);
  if (auto c = base::json::read_record<Collections>(text); c.ok())
    tv::fuzz::require_round_trip(*c, base::json::read_record<Collections>,
                                 "collections read back as written");
  if (auto f = base::json::read_record<tv::Favorites>(text); f.ok())
    tv::fuzz::require_round_trip(*f, base::json::read_record<tv::Favorites>,
                                 "favorites read back as written");
  return 0;
}

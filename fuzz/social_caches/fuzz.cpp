// posts/drafts.json and posts/accounts.json: what a reader accepts reads back
// unchanged after the cache writer wrote it.
#include "app/social/drafts.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto drafts = base::json::read_record<std::vector<tv::Draft>>(text); drafts.ok())
    tv::fuzz::require_round_trip(*drafts, base::json::read_record<std::vector<tv::Draft>>,
                                 "drafts cache reads back as written");
  if (auto accounts = base::json::read_record<std::vector<tv::XAccount>>(text); accounts.ok())
    tv::fuzz::require_round_trip(*accounts, base::json::read_record<std::vector<tv::XAccount>>,
                                 "accounts cache reads back as written");
  return 0;
}

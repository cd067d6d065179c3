// user-preferences.json and a workspace's preferences/ui.json.
#include "app/preferences.h"
#include "fuzz/support/fuzz_support.h"

// Both readers get the same text and neither depends on the other: a document the first rejects
// still goes to the second, and text that neither accepts ends the run with no check made.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto p = base::json::read_record<tv::RootPrefs>(text); p.ok())
    tv::fuzz::require_round_trip(*p, base::json::read_record<tv::RootPrefs>,
                                 "user preferences read back as written");
  if (auto p = base::json::read_record<tv::WorkspacePrefs>(text); p.ok())
    tv::fuzz::require_round_trip(*p, base::json::read_record<tv::WorkspacePrefs>,
                                 "workspace preferences read back as written");
  return 0;
}

// The saved watermark presets and custom subtitle styles of a workspace.
#include "clips/saved_presets.h"
#include "fuzz/support/fuzz_support.h"

// The same text is tried as each document in turn; one that fails to read is skipped, since only
// accepted input has to survive being written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto doc = base::json::read_record<tv::WatermarkPresetsDoc>(text); doc.ok()) {
    auto again = base::json::read_record<tv::WatermarkPresetsDoc>(base::json::to_pretty(*doc));
    // ok() is tested first because again holds a record to compare only when the second read
    // succeeded.
    tv::fuzz::require(again.ok() && again->presets == doc->presets,
                      "watermark presets read back as written");
  }
  if (auto doc = base::json::read_record<tv::CustomStylesDoc>(text); doc.ok()) {
    auto again = base::json::read_record<tv::CustomStylesDoc>(base::json::to_pretty(*doc));
    tv::fuzz::require(again.ok() && again->styles == doc->styles,
                      "custom styles read back as written");
  }
  return 0;
}

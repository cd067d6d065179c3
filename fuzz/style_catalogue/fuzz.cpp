// The subtitle style catalogue document, and each preset turned into
// subtitle parameters.
#include "clips/style_catalogue.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto presets = tv::parse_style_presets(tv::fuzz::text_of(data, size));
  if (!presets.ok()) return 0;
  for (const auto& preset : presets->styles) (void)tv::style_spec_to_params(preset);
  return 0;
}

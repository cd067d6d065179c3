// metadata.json's title and chapter texts: model output read back as lines.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "media/video_metadata/metadata_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)tv::bullet_items(text);
  (void)tv::chapter_entries(text);
  (void)tv::over_limit(text, 70);
  return 0;
}

// A local log file (logs.json, post-prompt.json, deletion-audit.json) as an
// append reads it back.
#include "app/local_logs.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rows = tv::parse_log_rows(tv::fuzz::text_of(data, size));
  tv::fuzz::require(rows.rows.is_array(), "log rows are an array");
  tv::fuzz::require(!rows.damaged || rows.rows.empty(), "a damaged log has no rows");
  return 0;
}

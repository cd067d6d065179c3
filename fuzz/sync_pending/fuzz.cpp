// workspace-sync/pending.json: cloud changes still to send.
#include "app/sync/pending_cloud_ops.h"
#include "fuzz/support/fuzz_support.h"

// Parses the input as pending operations, then writes and parses them again; the second result
// must exist and equal the first. Input the parser refuses ends the run as a pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto ops = tv::parse_pending_cloud_ops(tv::fuzz::text_of(data, size));
  if (!ops) return 0;
  auto again = tv::parse_pending_cloud_ops(tv::pending_cloud_ops_text(*ops));
  tv::fuzz::require(again.has_value(), "pending file reads back");
  tv::fuzz::require(*again == *ops, "pending file reads back unchanged");
  return 0;
}

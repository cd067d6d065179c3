// workspace-sync/<workspace id>.json: what sync knows about each file.
#include "app/sync/sync_state.h"
#include "fuzz/support/fuzz_support.h"

// Parses the input as sync state, writes that out and parses it again, requiring the same files
// and the same tombstone cursor. The comparison goes by these two members; input the parser
// refuses passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto state = tv::parse_sync_state(tv::fuzz::text_of(data, size));
  if (!state) return 0;
  auto again = tv::parse_sync_state(tv::sync_state_text(*state));
  tv::fuzz::require(again.has_value(), "sync state reads back");
  tv::fuzz::require(again->files == state->files &&
                        again->tombstone_cursor_ms == state->tombstone_cursor_ms,
                    "sync state reads back unchanged");
  return 0;
}

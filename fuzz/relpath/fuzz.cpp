// The gate for relpaths from the network: what it lets through, joined to a
// folder, stays inside that folder.
#include "app/sync/relpaths.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path base = "/ws/one";
  auto joined = tv::join_relpath(base, tv::fuzz::text_of(data, size));
  if (!joined) return 0;
  const auto rel = joined->lexically_normal().lexically_relative(base);
  tv::fuzz::require(!rel.empty() && *rel.begin() != ".." && *rel.begin() != ".",
                    "joined relpath stays inside");
  return 0;
}

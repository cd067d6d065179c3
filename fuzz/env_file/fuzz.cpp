// The `.env` file of a checkout: any bytes give a list of assignments, each
// with a key a shell would accept, and never run anything.

#include <cstdint>

#include "app/startup/env_file.h"
#include "fuzz/support/fuzz_support.h"

namespace {

bool is_key(const std::string& key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& [key, value] : tv::parse_env_text(tv::fuzz::text_of(data, size)))
    tv::fuzz::require(is_key(key), "a key of letters, digits and underscores");
  return 0;
}

// A URL the desktop hands over when a tessarvolde:// link is opened.
#include "app/backend/deep_link.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto url = tv::fuzz::text_of(data, size);
  const auto link = tv::classify_deep_link(url);
  if (auto parsed = tv::parse_url(url); parsed && parsed->query) {
    (void)tv::query_param(*parsed->query, "code");
    (void)tv::query_param(*parsed->query, "");
  }
  if (link.kind == tv::DeepLinkKind::SignIn)
    tv::fuzz::require(!link.value.empty(), "a sign-in link has a code");
  return 0;
}

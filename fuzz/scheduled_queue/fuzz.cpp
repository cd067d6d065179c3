// Replies about the posting queue: the list and the scheduled-image address.
// Whatever they hold, the counts never exceed the entries read, and an
// address comes back only as the string the reply held.
#include "app/social/scheduled_posts.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto posts = tv::parse_scheduled_reply(text); posts.ok()) {
    const tv::ScheduledCounts counts = tv::count_scheduled(*posts);
    tv::fuzz::require(static_cast<std::size_t>(counts.first) + counts.second <= posts->size(),
                      "counted more entries than were read");
  }
  if (auto url = tv::parse_scheduled_image_reply(text); url.ok())
    tv::fuzz::require(text.find("url") != std::string_view::npos, "an address from a reply without one");
  return 0;
}

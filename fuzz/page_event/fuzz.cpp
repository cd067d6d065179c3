// The data of a page event, decoded for the handlers of a real element: the
// leading bytes pick the element and the event type, the rest is the data.
#include <array>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/page_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<const char*, 8> kTypes = {"click",       "input", "keydown", "change",
                                                        "pointerdown", "drop",  "paste",   "focus"};
  tv::fuzz::Input in(data, size);
  const auto element = static_cast<int>(in.take_u64(1) % 8);
  const char* type = kTypes[in.take_u64(1) % kTypes.size()];
  auto event_data = base::json::parse(in.rest());
  base::json::Json msg = {{"kind", "__ev"}, {"id", element}, {"type", type}};
  msg["data"] = event_data.ok() ? *event_data : base::json::Json(std::string(in.rest()));
  tv::fuzz::deliver_to_fresh_page(
      msg.dump(-1, ' ', false, base::json::Json::error_handler_t::replace));
  return 0;
}

// The preview transport script's messages: a seek the program takes is a
// source position from 0 on; nothing else about a message can fault.
#include <variant>

#include "fuzz/support/fuzz_support.h"
#include "ui/editor/preview/transport_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = base::json::parse(tv::fuzz::text_of(data, size));
  if (!message.ok()) return 0;
  const auto m = tv::read_transport_message(*message);
  if (!m) return 0;
  if (const auto* seek = std::get_if<tv::transport_message::ProgressSeek>(&*m))
    tv::fuzz::require(seek->src_ms >= 0, "a seek is a position from 0 on");
  return 0;
}

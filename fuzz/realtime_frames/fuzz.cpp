// Frames of the realtime channel: any text is read without a fault, and a
// change that comes out names a relpath that stays inside its workspace.
#include "app/sync/realtime_messages.h"
#include "app/sync/relpaths.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr const char* kWs = "5b0c2a8e-7d41-4f3a-9e62-1c8d3f7a2b90";
  auto in = tv::read_incoming(tv::fuzz::text_of(data, size));
  auto* message = std::get_if<tv::ChangeMessage>(&in);
  if (!message) return 0;
  auto order = tv::read_change(message->message, kWs);
  if (auto* change = std::get_if<tv::RealtimeChange>(&order)) {
    tv::fuzz::require(tv::is_safe_relpath(change->relpath), "change relpath safe");
    tv::fuzz::require(change->workspace_id == kWs, "change of the connection's workspace");
    tv::fuzz::require(tv::join_relpath("/ws/one", change->relpath).has_value(), "relpath joins");
  }
  return 0;
}

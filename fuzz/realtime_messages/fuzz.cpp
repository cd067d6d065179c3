// What a client sends on the backend's realtime socket: heartbeats and
// channel joins in the Phoenix protocol's JSON. A join is taken only for the
// exact rows its token's workspace holds.
#include "fuzz/support/fuzz_support.h"
#include "realtime/realtime_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using localbackend::RealtimeMessage;
  constexpr const char* kGranted = "11111111-2222-4333-8444-555555555555";
  const RealtimeMessage msg = localbackend::read_realtime_message(tv::fuzz::text_of(data, size));
  if (msg.kind == RealtimeMessage::Kind::Heartbeat) tv::fuzz::require(msg.topic == "phoenix", "a heartbeat is phoenix's");
  if (msg.kind != RealtimeMessage::Kind::Join) return 0;
  (void)base::json::to_compact(msg.ref);
  if (localbackend::asks_for_rows_of(msg.changes, kGranted))
    tv::fuzz::require(msg.changes[0]["filter"] == std::string("workspace_uuid=eq.") + kGranted,
                      "a join taken asks for the granted workspace's rows alone");
  return 0;
}

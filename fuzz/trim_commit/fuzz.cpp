// The trim step's settled range as the page sends it: whatever arrives, a
// commit the editor accepts is a forward range from 0 on, and the clip's
// records written from it read back.
#include "clips/clip_params.h"
#include "fuzz/support/fuzz_support.h"
#include "ui/editor/trim/trim_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = base::json::parse(tv::fuzz::text_of(data, size));
  if (!message.ok()) return 0;
  const auto commit = tv::read_trim_commit(*message);
  if (!commit) return 0;
  tv::fuzz::require(commit->start_ms >= 0 && commit->start_ms < commit->end_ms, "a forward range from 0");
  tv::ClipParameters p;
  p.start_ms = commit->start_ms;
  p.end_ms = commit->end_ms;
  tv::fuzz::require(tv::parse_clip_params(tv::serialize_clip_params(p)).ok(), "params.json stays readable");
  return 0;
}

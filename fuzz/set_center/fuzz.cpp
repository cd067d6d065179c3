// The centring drag's stored centre: always within the frame, and the
// parameters written with it read back.
#include <cmath>

#include "clips/clip_params.h"
#include "fuzz/support/fuzz_support.h"
#include "ui/editor/centering/centering_maths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = base::json::parse(tv::fuzz::text_of(data, size));
  if (!message.ok()) return 0;
  const auto c = tv::read_set_center(*message);
  if (!c) return 0;
  tv::fuzz::require(c->cx >= 0.0f && c->cx <= 1.0f && c->cy >= 0.0f && c->cy <= 1.0f, "a centre inside the frame");
  tv::ClipParameters p;
  p.scene_centers[c->scene_idx] = {c->cx, c->cy};
  tv::fuzz::require(tv::parse_clip_params(tv::serialize_clip_params(p)).ok(), "params.json stays readable");
  return 0;
}

// The overlay page's editing messages (from the preview's iframe or the
// player's overlay view): whatever value a drag, move or resize carries, the
// parameters stored from it read back, so a stray 1e300 can never leave
// params.json unreadable.
#include <cmath>
#include <variant>

#include "clips/clip_params.h"
#include "fuzz/support/fuzz_support.h"
#include "ui/editor/overlay/overlay_bridge.h"

namespace om = tv::overlay_message;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = base::json::parse(tv::fuzz::text_of(data, size));
  if (!message.ok()) return 0;
  const auto m = tv::read_overlay_message(*message);
  if (!m) return 0;
  tv::ClipParameters p = tv::default_clip_params();
  if (const auto* d = std::get_if<om::SubtitleDrag>(&*m)) {
    tv::fuzz::require(std::isfinite(d->vertical_position), "a finite position");
    p.subtitles.slot(p.format).vertical_position = d->vertical_position;
  } else if (const auto* mv = std::get_if<om::Move>(&*m)) {
    tv::fuzz::require(std::isfinite(mv->x_pct) && std::isfinite(mv->y_pct), "a finite place");
    p.watermarks.slot(p.format).x_pct = mv->x_pct;
    p.watermarks.slot(p.format).y_pct = mv->y_pct;
  } else if (const auto* r = std::get_if<om::Resize>(&*m)) {
    tv::fuzz::require(std::isfinite(r->font_size_ratio), "a finite size");
    p.watermarks.slot(p.format).font_size_ratio = r->font_size_ratio;
  }
  tv::fuzz::require(tv::parse_clip_params(tv::serialize_clip_params(p)).ok(), "params.json stays readable");
  return 0;
}

/*
 * Turns loosely typed JSON from the page scripts into the typed messages of the player. Each
 * reader checks a field's type before it takes the value, so a wrong type becomes a default or an
 * empty result. The crop and scrub readers first look at the message's kind and give nothing for
 * one they don't know.
 */
#include "ui/player/player_messages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/common/page_fields.h"
#include "ui/library/trim_messages.h"

namespace tv {

namespace {

using base::json::Json;

double finite_or_zero(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number()) return 0.0;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

StageReport read_stage_report(const Json& message) {
  StageReport r;
  if (!message.is_object()) return r;
  auto visible = message.find("visible");
  r.visible = visible != message.end() && visible->is_boolean() && visible->get<bool>();
  auto backdrop = message.find("backdrop");
  r.backdrop = backdrop != message.end() && backdrop->is_boolean() && backdrop->get<bool>();
  r.rect = {finite_or_zero(message, "x"), finite_or_zero(message, "y"),
            finite_or_zero(message, "w"), finite_or_zero(message, "h")};
  return r;
}

std::optional<CropMessage> read_crop_message(const Json& message) {
  const std::string* kind = page_kind(message);
  if (!kind) return std::nullopt;
  if (*kind == "crop_export") {
    auto frac = [&](const char* key) {
      // Non-finite values are already 0 here, which matters because clamp would let a NaN through.
      // A width of 1.4 becomes 1 and an x of -0.2 becomes 0.
      return static_cast<float>(std::clamp(finite_or_zero(message, key), 0.0, 1.0));
    };
    return crop_message::Export{frac("x"), frac("y"), frac("w"), frac("h")};
  }
  if (*kind == "crop_cancel") return crop_message::Cancel{};
  return std::nullopt;
}

std::optional<ScrubMessage> read_scrub_message(const Json& message) {
  const std::string* kind = page_kind(message);
  if (!kind) return std::nullopt;
  if (*kind == "seek") {
    // A seek without a usable time is dropped whole, unlike an arrow seek, which goes on with
    // direction 0.
    if (auto ms = page_integer_ms(message)) return scrub_message::Seek{*ms};
    return std::nullopt;
  }
  if (*kind == "toggle_play") return scrub_message::TogglePlay{};
  if (*kind == "arrow_seek") {
    std::int64_t dir = 0;
    auto it = message.find("dir");
    if (it != message.end() && it->is_number_integer()) {
      // Unsigned values are handled apart because one above the signed range would turn negative
      // when read as signed and flip the direction. So 7 gives 1, and -30 is clamped to -1.
      if (it->is_number_unsigned())
        dir = it->get<std::uint64_t>() > 0 ? 1 : 0;
      else
        dir = std::clamp<std::int64_t>(it->get<std::int64_t>(), -1, 1);
    }
    return scrub_message::ArrowSeek{dir};
  }
  return std::nullopt;
}

}  // namespace tv

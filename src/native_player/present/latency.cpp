/*
 * Turns two environment variables into latency offsets of 0 to 200 ms, each parsed on first use
 * and then kept, so later changes to the environment have no effect.
 */
#include "native_player/present/latency.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "base/log.h"

namespace tv::player {

std::int64_t parse_latency_ms(std::optional<std::string_view> text, std::int64_t fallback) {
  if (!text) return fallback;
  std::string_view t = *text;
  // from_chars accepts a minus sign but no plus.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Text left over, as in "30ms", gives the fallback. Overflow passes this check, since the digits
  // were all read, and is clamped by its sign next.
  if (t.empty() || ec == std::errc::invalid_argument || end != t.data() + t.size()) return fallback;
  if (ec == std::errc::result_out_of_range) return t.front() == '-' ? 0 : 200;
  return std::clamp<std::int64_t>(v, 0, 200);
}

namespace {

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

}  // namespace

std::int64_t video_latency_ms() {
  static const std::int64_t v = parse_latency_ms(env("TESSARVOLDE_VIDEO_LATENCY_MS"), 0);
  return v;
}

std::int64_t overlay_latency_ms() {
  static const std::int64_t v = [] {
    const std::int64_t ms = parse_latency_ms(env("TESSARVOLDE_OVERLAY_LATENCY_MS"), 30);
    base::diag("overlay/latency", "subtitle clock offset: -{} ms", ms);
    return ms;
  }();
  return v;
}

}  // namespace tv::player

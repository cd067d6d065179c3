/*
 * Reads single fields out of JSON messages without trusting their shape: a message that is no
 * object, a missing key, a wrong type or a number out of range gives null or nullopt. The readers
 * all look up their key through one helper, and the float reader builds on the double one.
 */
#include "ui/common/page_fields.h"

#include <cmath>
#include <limits>

namespace tv {

using base::json::Json;

namespace {
// The pointer leads into `message` and holds only while that lives unchanged; the same goes for
// page_kind's result.
const Json* field(const Json& message, std::string_view key) {
  if (!message.is_object()) return nullptr;
  auto it = message.find(key);
  return it == message.end() ? nullptr : &*it;
}
}  // namespace

const std::string* page_kind(const Json& message) {
  const Json* kind = field(message, "kind");
  if (!kind || !kind->is_string()) return nullptr;
  return &kind->get_ref<const std::string&>();
}

std::optional<std::int64_t> page_int64(const Json& message, std::string_view key) {
  const Json* v = field(message, key);
  // A number stored as floating point, such as 3.0, is refused rather than rounded.
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Unsigned values have their own range: 9223372036854775808 is one past the largest int64 and is
  // refused instead of turning negative.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return v->get<std::int64_t>();
}

std::optional<double> page_number(const Json& message, std::string_view key) {
  const Json* v = field(message, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<float> page_float32(const Json& message, std::string_view key) {
  auto d = page_number(message, key);
  if (!d) return std::nullopt;
  // Checked before the cast: narrowing an out-of-range double is undefined.
  if (std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(*d);
}

}  // namespace tv

#include "base/zone_offset.h"

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace base {

namespace {

// Building a zone reads the database, so each is built once. ICU's zones are
// not documented as safe to share between threads; the lock keeps each
// lookup alone.
std::mutex g_zones_mu;
std::map<std::string, std::unique_ptr<icu::TimeZone>, std::less<>> g_zones;

const icu::TimeZone* zone_locked(std::string_view zone_id) {
  if (auto it = g_zones.find(zone_id); it != g_zones.end()) return it->second.get();
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(zone_id.data(), static_cast<int32_t>(zone_id.size())))));
  if (zone && *zone == icu::TimeZone::getUnknown()) zone.reset();
  const icu::TimeZone* out = zone.get();
  g_zones.emplace(std::string(zone_id), std::move(zone));
  return out;
}

}  // namespace

std::optional<std::int32_t> zone_offset_secs(std::string_view zone_id, std::int64_t unix_secs) {
  std::lock_guard lk(g_zones_mu);
  const icu::TimeZone* zone = zone_locked(zone_id);
  if (!zone) return std::nullopt;
  std::int32_t raw_ms = 0;
  std::int32_t dst_ms = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone->getOffset(static_cast<UDate>(unix_secs) * 1000.0, false, raw_ms, dst_ms, status);
  if (U_FAILURE(status)) return std::nullopt;
  return (raw_ms + dst_ms) / 1000;
}

std::int32_t local_offset_secs(std::int64_t unix_secs) {
  const std::time_t t = static_cast<std::time_t>(unix_secs);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

}  // namespace base

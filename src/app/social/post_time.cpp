/*
 * Turns an ISO date-time into a short label in local time. The text is first rewritten to a single
 * offset form, then read by strptime, moved to UTC and formatted with English names. Every step
 * that can fail ends in the same fallback, built from the untouched input.
 */
#include "app/social/post_time.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "base/unicode.h"

namespace tv {
namespace {

constexpr std::size_t kFallbackChars = 16;

std::string fallback(std::string_view iso) {
  std::string out(iso);
  std::replace(out.begin(), out.end(), 'T', ' ');
  return std::string(base::text::take_chars(out, kFallbackChars));
}

// Day and month names stay English whatever the user's locale.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::string normalise_post_time(std::string_view iso) {
  std::string out;
  out.reserve(iso.size() + 8);
  for (char c : iso) {
    if (c == 'Z')
      out += "+0000";
    else
      out += c;
  }
  const auto sign = out.find_last_of("+-");
  // "+01:00" is six characters from its sign to the end, so it becomes "+0100". In a bare
  // "2025-03-07" the last "-" has only three left, and nothing is erased.
  if (sign != std::string::npos && out.size() - sign == 6 && out[sign + 3] == ':') out.erase(sign + 3, 1);
  return out;
}

std::string format_post_time(std::string_view iso) {
  const std::string text = normalise_post_time(iso);
  std::tm parsed{};
  // strptime with the C locale's rules: digits and fixed separators only.
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S%z", &parsed);
  if (!end) return fallback(iso);
  // Saved first, because timegm rewrites the struct it normalises.
  const long offset = parsed.tm_gmtoff;
  parsed.tm_isdst = 0;
  // A result of -1 is also a real time, one second before 1970, so errno has to tell failure
  // apart.
  errno = 0;
  const std::time_t utc = timegm(&parsed);
  if (errno == EOVERFLOW) return fallback(iso);
  const std::time_t instant = utc - offset;
  std::tm local{};
  if (!localtime_r(&instant, &local)) return fallback(iso);
  char buf[64];
  const std::size_t n = strftime_l(buf, sizeof buf, "%a %d %b \xC2\xB7 %H:%M", &local, c_locale());
  if (n == 0) return fallback(iso);
  return std::string(buf, n);
}

}  // namespace tv

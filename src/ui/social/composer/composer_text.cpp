#include "ui/social/composer/composer_text.h"

#include <fmt/format.h>

#include <ctime>
#include <string>

#include "base/unicode.h"
#include "reactive/js.h"

namespace tv {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

std::string_view plural(bool many) {
  return many ? "s" : "";
}

std::optional<std::tm> parse_fields(std::string_view value) {
  const std::string text(value);
  const char* format = text.size() == 16 ? "%Y-%m-%dT%H:%M" : "%Y-%m-%dT%H:%M:%S";
  std::tm tm{};
  const char* end = strptime(text.c_str(), format, &tm);
  if (!end || *end != '\0') return std::nullopt;
  return tm;
}

// The zone's offset, in seconds east of UTC, in force at instant `t`.
long offset_at(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

std::string format_offset(long seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  const long magnitude = seconds < 0 ? -seconds : seconds;
  return fmt::format("{}{:02}:{:02}", sign, magnitude / 3600, (magnitude / 60) % 60);
}

// The offset that turns the wall-clock fields into an instant. The offsets
// in force a day before and a day after bracket any single change; an
// offset fits when the instant it gives really shows those fields. Of two
// that fit (a repeated hour) the larger gives the earlier instant.
long offset_for_wall_time(const std::tm& fields) {
  std::tm copy = fields;
  const std::time_t wall = timegm(&copy);
  const long before = offset_at(wall - 86400);
  const long after = offset_at(wall + 86400);
  const bool before_fits = offset_at(wall - before) == before;
  const bool after_fits = offset_at(wall - after) == after;
  if (before_fits && after_fits) return before > after ? before : after;
  if (after_fits && !before_fits) return after;
  return before;
}

}  // namespace

std::optional<std::string> tweet_id_from_quote(std::string_view quote) {
  const std::string_view q = base::text::trim(quote);
  if (q.empty()) return std::nullopt;
  if (all_digits(q)) return std::string(q);
  const auto at = q.find("/status/");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = q.substr(at + 8);
  std::size_t n = 0;
  while (n < rest.size() && is_digit(rest[n])) ++n;
  if (n == 0) return std::nullopt;
  return std::string(rest.substr(0, n));
}

std::string x_account_option_label(const XAccount& a) {
  std::string_view handle = a.x_username;
  while (!handle.empty() && handle.front() == '@') handle.remove_prefix(1);
  return fmt::format("X · {} (@{})", a.x_name ? *a.x_name : a.x_username, handle);
}

std::string zernio_account_option_label(const ZernioAccount& a) {
  std::string_view platform = a.platform;
  if (platform == "tiktok") platform = "TikTok";
  else if (platform == "youtube") platform = "YouTube";
  else if (platform == "linkedin") platform = "LinkedIn";
  return fmt::format("{} · {} (@{})", platform, a.display_name, a.username);
}

std::string character_counter(std::string_view text) {
  return fmt::format("{} characters", base::text::count_chars(text));
}

std::optional<std::int64_t> parse_local_datetime(std::string_view value) {
  auto fields = parse_fields(value);
  if (!fields) return std::nullopt;
  fields->tm_isdst = -1;
  const std::time_t t = std::mktime(&*fields);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::string relative_label_text(std::int64_t target, std::int64_t now) {
  const std::int64_t d = target - now;
  if (d < 1) return "That time has passed — it'll post on the next check.";
  if (d < 60) return "In less than a minute";
  if (d < 3600) {
    const std::int64_t m = d / 60;
    return fmt::format("In {} minute{}", m, plural(m >= 2));
  }
  if (d < 86400) {
    const std::int64_t h = d / 3600;
    const std::int64_t m = (d / 60) % 60;
    if (m == 0) return fmt::format("In {} hour{}", h, plural(h >= 2));
    return fmt::format("In {} hour{} and {} minute{}", h, plural(h >= 2), m, plural(m != 1));
  }
  const std::int64_t n = d / 86400;
  const std::int64_t h = ((d / 60) % 1440) / 60;
  if (h == 0) return fmt::format("In {} day{}", n, plural(n >= 2));
  return fmt::format("In {} day{} and {} hour{}", n, plural(n >= 2), h, plural(h >= 2));
}

std::optional<std::string> relative_label(std::string_view schedule_at, std::int64_t now) {
  const std::string_view value = base::text::trim(schedule_at);
  if (value.empty()) return std::nullopt;
  const auto target = parse_local_datetime(value);
  if (!target) return std::nullopt;
  return relative_label_text(*target, now);
}

std::string default_schedule_at(std::int64_t now) {
  const std::time_t t = static_cast<std::time_t>(now + 60);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "";
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
  return std::string(buf, n);
}

std::string scheduled_time_string(std::string_view schedule_at, std::int64_t now) {
  std::string base(schedule_at);
  if (base.size() == 16) base += ":00";
  const auto fields = parse_fields(schedule_at);
  const long offset = fields ? offset_for_wall_time(*fields) : offset_at(static_cast<std::time_t>(now));
  return base + format_offset(offset);
}

std::string textarea_writer_script(std::string_view text) {
  return "(()=>{const ta=document.querySelector('.posts-textarea');if(ta){ta.value=" + rx::js::lit(text) +
         ";ta.dispatchEvent(new Event('input',{bubbles:true}));}})();";
}

}  // namespace tv

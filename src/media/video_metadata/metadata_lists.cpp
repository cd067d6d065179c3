/*
 * Turns stored metadata text back into items, chapter entries and length labels. Chapter reading
 * builds on the bullet reader: each item is split at its first space, the left part is read as a
 * time and the right part is stripped of its separator to give the title. Lines that don't fit are
 * skipped without an error, so callers get whatever could be read. Lengths are counted in
 * characters, not bytes.
 */
#include "media/video_metadata/metadata_lists.h"

#include <limits>
#include <optional>

#include "base/unicode.h"

namespace tv {
namespace {

using U32 = std::uint32_t;

// Two parts are minutes and seconds, three add hours: "1:02:03" gives 3600 + 120 + 3 = 3723, and
// "2:75" gives 195. An empty part, as in "1::2", rejects the whole timestamp.
std::optional<U32> timestamp_seconds(std::string_view timestamp) {
  std::vector<std::uint64_t> parts;
  for (;;) {
    const auto colon = timestamp.find(':');
    auto part = parse_plus_u32(timestamp.substr(0, colon));
    if (!part) return std::nullopt;
    parts.push_back(*part);
    if (colon == std::string_view::npos) break;
    timestamp.remove_prefix(colon + 1);
  }
  std::uint64_t total = 0;
  if (parts.size() == 2)
    total = parts[0] * 60 + parts[1];
  else if (parts.size() == 3)
    total = parts[0] * 3600 + parts[1] * 60 + parts[2];
  else
    return std::nullopt;
  // Each part is below 2^32, so the sum fits in 64 bits; only the result can overflow.
  if (total > std::numeric_limits<U32>::max()) return std::nullopt;
  return static_cast<U32>(total);
}

// Drops the run of spaces, hyphens and em dashes between timestamp and title.
std::string_view strip_title_lead(std::string_view s) {
  // Longer than one byte in UTF-8, so it is matched as a prefix rather than as a single char.
  static constexpr std::string_view kEmDash = "\u2014";
  for (;;) {
    if (!s.empty() && (s[0] == ' ' || s[0] == '-'))
      s.remove_prefix(1);
    else if (s.starts_with(kEmDash))
      s.remove_prefix(kEmDash.size());
    else
      return s;
  }
}

}  // namespace

std::optional<std::uint32_t> parse_plus_u32(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after every digit, so the value stays below 2^32 before the next multiplication and
    // a digit string of any length cannot overflow 64 bits.
    if (value > std::numeric_limits<U32>::max()) return std::nullopt;
  }
  return static_cast<U32>(value);
}

std::vector<std::string> bullet_items(std::string_view text) {
  std::vector<std::string> items;
  for (;;) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    if (line.starts_with("- ")) {
      const auto item = base::text::trim(line.substr(2));
      if (!item.empty()) items.emplace_back(item);
    }
    // Tested after the line is handled, so a last line without a newline still counts.
    if (newline == std::string_view::npos) return items;
    text.remove_prefix(newline + 1);
  }
}

std::vector<ChapterEntry> chapter_entries(std::string_view text) {
  std::vector<ChapterEntry> entries;
  for (const std::string& item : bullet_items(text)) {
    const auto space = item.find(' ');
    // Items are already trimmed, so a bare "- 1:05" has no space left and is dropped, while "-
    // 1:05 -" is kept with an empty title.
    if (space == std::string::npos) continue;
    const std::string_view view(item);
    const auto timestamp = base::text::trim(view.substr(0, space));
    const auto seconds = timestamp_seconds(timestamp);
    if (!seconds) continue;
    entries.push_back({std::string(timestamp), *seconds,
                       std::string(base::text::trim(strip_title_lead(view.substr(space + 1))))});
  }
  return entries;
}

bool over_limit(std::string_view text, std::uint32_t limit) {
  return base::text::count_chars(text) > limit;
}

namespace {

std::string length_text(std::string_view text, std::uint32_t limit, std::string_view over) {
  const std::size_t count = base::text::count_chars(text);
  std::string out = std::to_string(count) + " characters";
  if (count > limit) out += over;
  return out;
}

}  // namespace

std::string summary_length_text(std::string_view text, std::uint32_t limit) {
  return length_text(text, limit, " \u00b7 over cap");
}

std::string title_length_text(std::string_view title, std::uint32_t limit) {
  return length_text(title, limit, " \u00b7 over");
}

}  // namespace tv

#pragma once
// Reading back the line lists the metadata generator writes: title
// alternatives as "- {title}" lines, chapters as "- {m:ss or h:mm:ss} {title}".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct ChapterEntry {
  std::string timestamp;  // as written, shown to the user
  std::uint32_t start_seconds = 0;
  std::string title;  // may be empty

  bool operator==(const ChapterEntry&) const = default;
};

// The trimmed text after "- " of each line that starts with exactly that,
// in order; empty items are dropped. CRLF line ends read the same as LF.
std::vector<std::string> bullet_items(std::string_view text);

// One entry per bullet item "{timestamp} {title}" whose timestamp is m:ss or
// h:mm:ss of unsigned decimals (minutes and seconds unbounded). A start
// beyond 32 bits drops the line rather than wrapping to a wrong time.
std::vector<ChapterEntry> chapter_entries(std::string_view text);

// One or more ASCII digits after at most one "+", within 32 bits; nothing
// for anything else (a sign "-", blanks, an overflow).
std::optional<std::uint32_t> parse_plus_u32(std::string_view text);

// Whether a text of that many characters (Unicode scalar values) is over the
// limit; equal is not over.
bool over_limit(std::string_view text, std::uint32_t limit);

// "{n} characters", followed when over the limit by " · over cap" for the
// whole summary or " · over" for one title.
std::string summary_length_text(std::string_view text, std::uint32_t limit);
std::string title_length_text(std::string_view title, std::uint32_t limit);

}  // namespace tv

#pragma once
// The section fields of the import dialog: "mm:ss" or "h:mm:ss" texts, and the
// download section a pair of them asks for.

#include <optional>
#include <string_view>

#include "media/library/video_info.h"

namespace tv {

// Seconds, or nothing for a blank or unreadable text. Pieces are unsigned
// 32-bit decimals (an optional '+', blanks around them); one piece is
// seconds, two are minutes (unbounded) and seconds (≤ 59), three are hours,
// minutes and seconds (both ≤ 59).
std::optional<double> parse_time_code(std::string_view text);

// What "Import" downloads for the two field texts: nothing means the whole
// video. An end not later than the start asks for the whole video too.
std::optional<DownloadSection> section_from_fields(std::string_view from_text,
                                                   std::string_view to_text);

}  // namespace tv

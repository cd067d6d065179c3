#pragma once
// Timed subtitles in another language. Only the shown words are sent, one
// sentence at a time, so the model can neither merge nor split sentences. A
// sentence's translated words are shared among the source lines it spans in
// proportion to their words (the line breaks stay where each line gets at
// least one), and each line's share spreads over that line's time span in
// proportion to the words' length.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "clips/subtitle_lines.h"
#include "clips/subtitles_file.h"

namespace tv {

// The English name of a two-letter code ("de" -> "German"); any other text,
// an upper-case or longer code included, comes back unchanged.
std::string language_english_name(std::string_view code);

// Version 1, every word visible, hidden source words left out. The first failed sentence fails the whole
// translation ("translation worker panicked", "empty translation reply for
// sentence: ...", or the call's error); nothing partial is returned. Throws
// std::system_error only when a worker thread cannot be started.
base::Result<SubtitlesFile> translate_subtitles(const SubtitlesFile& subtitles,
                                                std::string_view language_name);

// The reply's pieces spread over [start, end]: each piece's share follows its
// character count, pieces touch, the first starts at `start`.
std::vector<TimedWord> spread_over_span(const std::vector<std::string>& pieces,
                                        std::int64_t start_ms, std::int64_t end_ms);

}  // namespace tv

#pragma once
// Subtitles made from transcript words: the words of a time window, the one
// definition of a sentence end, and the cutting of words into short lines.
// Clip creation, the trim resync, the clean-up passes and translation all use
// these, so words break into lines the same way wherever they are shown.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "clips/subtitles_file.h"
#include "media/transcript_export/transcript_paragraphs.h"

namespace tv {

// One transcript word before grouping; milliseconds of the source video.
struct TimedWord {
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;

  bool operator==(const TimedWord&) const = default;
};

// The words of the video's transcript.json with start >= window start,
// end <= window end and a non-empty text, in transcript order. Errors:
// "read transcript {path}", "parse transcript {path}",
// "transcript missing `words` array".
base::Result<std::vector<TimedWord>> build_subtitles_from_transcript(
    const std::filesystem::path& video, std::int64_t window_start_ms, std::int64_t window_end_ms);

// The same from an already parsed transcript document. Error "transcript
// missing `words` array".
base::Result<std::vector<TimedWord>> transcript_words_in_window(const base::json::Json& doc,
                                                                std::int64_t window_start_ms,
                                                                std::int64_t window_end_ms);

// The same over words already read leniently from transcript.json.
std::vector<TimedWord> transcript_words_in_window(const std::vector<TranscriptWord>& words,
                                                  std::int64_t window_start_ms,
                                                  std::int64_t window_end_ms);

// Whether the word closes a sentence: ".", "!" or "?" before any closing
// quotes or brackets, except after a known abbreviation or a single letter.
bool is_sentence_end(std::string_view word);

// At most 6 words a line, a line under 2500 ms from its first start, gaps
// under 700 ms; a sentence end closes a line, and a too-long line is cut after
// its last inner comma. Every word comes out visible with its times unchanged.
std::vector<SubtitleLine> group_words_into_lines(const std::vector<TimedWord>& words);

}  // namespace tv

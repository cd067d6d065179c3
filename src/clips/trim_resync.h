#pragma once
// A clip's own-language subtitles after a new trim: words outside the new
// window go, words of newly uncovered stretches come in from the transcript,
// and everything the user edited inside the window (texts, hidden words,
// line breaks) stays. Translations are not touched.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "clips/subtitles_file.h"

namespace tv {

// Each line keeps its words that lie wholly inside the window (copied whole);
// a line left without words is dropped, the others are not regrouped.
std::vector<SubtitleLine> keep_lines_in_window(const std::vector<SubtitleLine>& lines,
                                               std::int64_t start_ms, std::int64_t end_ms);

// Rewrites subtitles.json for the window and returns what it wrote. A
// transcript error ("read transcript ...", "parse transcript ...",
// "transcript missing `words` array") or a write error fails it; the file is
// only written at the end, so a failure leaves it as it was.
base::Result<SubtitlesFile> resync_subtitles_after_trim(const std::filesystem::path& video,
                                                        std::string_view video_uuid,
                                                        std::string_view clip_uuid,
                                                        std::int64_t start_ms,
                                                        std::int64_t end_ms);

}  // namespace tv

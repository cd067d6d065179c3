#pragma once
// Generates one of a video's metadata texts (summary, title alternatives,
// chapters) from its transcript with the language model. Every reply is
// forced into a JSON schema, the length limit is checked again by counting
// characters, and a rejected reply is answered with a corrective prompt, up
// to five attempts; then the summary falls back to its shortest reply cut to
// the limit, and the titles to those gathered across attempts. Chapters are
// placed by finding their quoted opening words among the transcript's words.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "media/video_metadata/metadata_field.h"

namespace tv {

// Runs to its end on the calling thread (up to five chat calls); the outcome
// is the stored text and lines on stderr. `cancel` is read before each
// attempt, after each reply and before the summary's fallback.
void generate_metadata_field(const std::filesystem::path& video, MetadataField field,
                             const std::atomic<bool>& cancel);

// ------------------------------------------------------------ the pieces

// The JSON schema the reply is forced into; `limit` is the field's limit.
base::json::Json metadata_schema(MetadataField field, std::uint32_t limit);

// The text to store, or why the reply was rejected.
struct Rejected {
  std::string reason;
};
using Finished = std::variant<std::string, Rejected>;

// Summary and title alternatives (never chapters) from a parsed reply.
Finished format_response(MetadataField field, const base::json::Json& reply, std::uint32_t limit);

// One transcript word as chapters use it: its start and its match token.
struct TimedToken {
  std::int64_t start_ms = 0;
  std::string token;
};

// The transcript's words with an empty match token left out.
std::vector<TimedToken> chapter_words(const base::json::Json& transcript);

// Chapters anchored to the words: the first at 0:00, each later one at its
// first matched word, equal starts and chapters past `limit` dropped; fewer
// than two is a rejection.
Finished snap_chapters(const base::json::Json& reply, const std::vector<TimedToken>& words,
                       std::uint32_t limit);

// At most `cap` characters: the text itself, else its last whole sentence
// when that keeps at least half, else a cut at white space with "…".
std::string truncate_to_cap(std::string_view text, std::uint32_t cap);

// "m:ss" below an hour, "h:mm:ss" from there; negative times are 0:00.
std::string chapter_timestamp(std::int64_t start_ms);

}  // namespace tv

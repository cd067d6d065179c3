#pragma once
// transcript.json of a video (in its "metadata" folder): where it lives and the
// normalisers that turn the transcription service's reply into the stored
// words and paragraphs. Clips keep word indexes into its `words` array, so the
// order of the words never changes once written.

#include <cstdint>
#include <filesystem>

#include "base/json.h"

namespace tv {

// <video folder>/metadata/transcript.json; a path without any parent (empty,
// or the root) uses /tmp/tessarvolde-metadata. Creates nothing.
std::filesystem::path transcript_json_path(const std::filesystem::path& video);

// A member counts as a millisecond value only when it is an integer literal
// within the signed 64-bit range; anything else, absence included, is 0.
std::int64_t transcript_int(const base::json::Json* member);

// Words as {e, s, sp?, w}: the short keys win over the service's long ones
// (`start`, `end`, `text`, `speaker`) whenever present. Anything but an array
// gives an empty array; a non-object element gives an empty word.
base::json::Json read_transcript_words(const base::json::Json* value);

// Paragraphs as {end, speaker?, start, text}; a string speaker is kept even
// when empty.
base::json::Json read_transcript_paragraphs(const base::json::Json* value);

// {"paragraphs": [...]} built from the service's utterances; an empty speaker
// is left out.
base::json::Json paragraphs_from_utterances(const base::json::Json& utterances);

}  // namespace tv

#pragma once
// transcript.json read straight into a TranscriptDoc, without building the
// JSON document first, for the transcript view and its exports. A two-hour
// transcript is 20,000 small objects; making each into a tree of map nodes
// and strings only to copy three members out cost more than the rest of
// opening the view. The result is
// what `base::json::parse` followed by `read_transcript_doc` gives, with the
// same refusals: malformed JSON, a key given twice in one object, nesting
// past 512 levels.

#include <optional>
#include <string>
#include <string_view>

#include "media/transcript_export/transcript_paragraphs.h"

namespace tv {

struct TranscriptReading {
  TranscriptDoc doc;
  std::string text;  // the top-level `text` member when it is a string
};

// Nothing when the bytes are not JSON the project reads.
std::optional<TranscriptReading> read_transcript_json(std::string_view bytes);

}  // namespace tv

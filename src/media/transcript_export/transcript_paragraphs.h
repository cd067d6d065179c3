#pragma once
// The transcript as the transcript view and its exports see it: words and
// paragraphs read leniently from transcript.json, each paragraph's word
// range, and the paragraphs an export writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "media/library/video_info.h"
#include "media/transcript_export/transcript_export.h"

namespace tv {

struct TranscriptWord {
  std::int64_t s = 0;
  std::int64_t e = 0;
  std::string w;
};

struct TranscriptParagraph {
  std::optional<std::string> speaker;  // only a string counts
  std::int64_t start = 0;
  std::int64_t end = 0;
};

struct TranscriptDoc {
  std::vector<TranscriptWord> words;
  std::vector<TranscriptParagraph> paragraphs;
};

// Word indices [first, end) of one paragraph.
struct WordRange {
  std::size_t first = 0;
  std::size_t end = 0;
  bool empty() const { return end <= first; }
};

// Anything that is not an object, a member that is not a 64-bit integer or a
// text that is not a string reads as zero or empty, never as an error.
TranscriptDoc read_transcript_doc(const base::json::Json& root);

// The words whose start lies in [start, end) of each paragraph, taken in
// order with a cursor carried across paragraphs, so ranges never overlap.
std::vector<WordRange> paragraph_word_ranges(const TranscriptDoc& doc);

// The range's words joined by one space.
std::string range_text(const TranscriptDoc& doc, WordRange range);

// Raw speaker key of each paragraph ("_" without one) and its number by
// first appearance.
struct SpeakerKey {
  std::string key;
  std::uint64_t index = 0;
};
std::vector<SpeakerKey> paragraph_speakers(const TranscriptDoc& doc);

// One entry per paragraph that holds words; speakers by display name, none
// at all when no paragraph of the transcript has a speaker.
std::vector<ExportParagraph> export_paragraphs(const TranscriptDoc& doc,
                                               const SpeakerLabels& labels);

}  // namespace tv

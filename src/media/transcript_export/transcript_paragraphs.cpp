/*
 * Turns parsed JSON into a TranscriptDoc, and a TranscriptDoc into export paragraphs. Words and
 * paragraphs are separate lists related only by time, so export_paragraphs first derives a word
 * range and a speaker key for each paragraph, both parallel to doc.paragraphs, then joins the
 * words and looks up the display name.
 */
#include "media/transcript_export/transcript_paragraphs.h"

#include <map>

#include "media/transcript_file.h"

namespace tv {
namespace {

using base::json::Json;

// Returns null for a non-object too, so a stray scalar in a list still yields an entry and later
// entries keep their positions.
const Json* paragraph_member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const Json* array_member(const Json& root, const char* key) {
  const Json* v = paragraph_member(root, key);
  return v && v->is_array() ? v : nullptr;
}

}  // namespace

TranscriptDoc read_transcript_doc(const Json& root) {
  TranscriptDoc doc;
  if (const Json* words = array_member(root, "words")) {
    doc.words.reserve(words->size());
    for (const Json& element : *words) {
      const Json* w = paragraph_member(element, "w");
      doc.words.push_back({transcript_int(paragraph_member(element, "s")),
                           transcript_int(paragraph_member(element, "e")),
                           w && w->is_string() ? w->get<std::string>() : std::string()});
    }
  }
  if (const Json* paragraphs = array_member(root, "paragraphs")) {
    doc.paragraphs.reserve(paragraphs->size());
    for (const Json& element : *paragraphs) {
      const Json* speaker = paragraph_member(element, "speaker");
      doc.paragraphs.push_back({speaker && speaker->is_string()
                                    ? std::optional(speaker->get<std::string>())
                                    : std::nullopt,
                                transcript_int(paragraph_member(element, "start")),
                                transcript_int(paragraph_member(element, "end"))});
    }
  }
  return doc;
}

// One forward pass that relies on words and paragraphs being in time order. Ranges are half-open
// and never overlap. Words starting at 0, 500 and 1200 with paragraphs 0-1000 and 1000-2000 give
// {0, 2} and {2, 3}; a word starting exactly at a paragraph's end is left for the next.
std::vector<WordRange> paragraph_word_ranges(const TranscriptDoc& doc) {
  std::vector<WordRange> ranges;
  ranges.reserve(doc.paragraphs.size());
  const std::size_t count = doc.words.size();
  std::size_t cursor = 0;
  for (const auto& p : doc.paragraphs) {
    std::size_t first = cursor;
    while (first < count && doc.words[first].s < p.start) ++first;
    std::size_t end = first;
    while (end < count && doc.words[end].s < p.end) ++end;
    ranges.push_back({first, end});
    cursor = end;
  }
  return ranges;
}

std::string range_text(const TranscriptDoc& doc, WordRange range) {
  std::string text;
  for (std::size_t w = range.first; w < range.end && w < doc.words.size(); ++w) {
    if (w > range.first) text += ' ';
    text += doc.words[w].w;
  }
  return text;
}

std::vector<SpeakerKey> paragraph_speakers(const TranscriptDoc& doc) {
  std::map<std::string, std::uint64_t> order;
  std::vector<SpeakerKey> keys;
  keys.reserve(doc.paragraphs.size());
  for (const auto& p : doc.paragraphs) {
    // The map's size before insertion is the next free index, and a repeated key keeps its first
    // one: B, A, B gives 0, 1, 0.
    if (p.speaker) order.emplace(*p.speaker, order.size());
  }
  for (const auto& p : doc.paragraphs) {
    // A paragraph without a speaker gets the key "_", with index 0 unless a speaker really has
    // that key.
    const std::string key = p.speaker.value_or("_");
    const auto it = order.find(key);
    keys.push_back({key, it == order.end() ? 0 : it->second});
  }
  return keys;
}

std::vector<ExportParagraph> export_paragraphs(const TranscriptDoc& doc,
                                               const SpeakerLabels& labels) {
  // Once one paragraph names a speaker, the others get a display name too, through the "_" key;
  // with none named, all stay without.
  bool any_speaker = false;
  for (const auto& p : doc.paragraphs) any_speaker = any_speaker || p.speaker.has_value();
  const auto ranges = paragraph_word_ranges(doc);
  const auto speakers = paragraph_speakers(doc);
  std::vector<ExportParagraph> out;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const WordRange r = ranges[i];
    // Skipping empty ranges also keeps r.end - 1 below from wrapping around or picking a word
    // outside the paragraph.
    if (r.empty()) continue;
    ExportParagraph p;
    p.text = range_text(doc, r);
    if (any_speaker)
      p.speaker = speaker_display_name(labels.labels, speakers[i].key, speakers[i].index);
    // Times come from the first and last word, not from the paragraph's own bounds.
    p.start_ms = doc.words[r.first].s;
    p.end_ms = doc.words[r.end - 1].e;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace tv

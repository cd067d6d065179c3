/*
 * Makes a clip out of a stretch of transcript the user has selected. A JSON message is first
 * checked and turned into a selection, then the selection's times are settled, from the message or
 * else from the transcript, and widened to the voice before the clip is created. Negative numbers
 * mean "not given" throughout, which is how a missing time travels from the first step to the
 * second.
 */
#include "clips/selection_clip.h"

#include <limits>

#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/sound/voice_edges.h"
#include "media/transcript_file.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// The pointer leads into obj and is valid only as long as obj lives unchanged; null means the key
// is absent.
const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Absent, non-integer and too large values all become -1, so callers need a single test. A number
// written as 3.0 is a floating-point value and gives -1 as well.
std::int64_t int_or_minus_one(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v || !(v->is_number_integer() || v->is_number_unsigned())) return -1;
  // Tested before the signed read below, since a value above the int64 maximum does not fit in the
  // result.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return -1;
  return v->get<std::int64_t>();
}

float number_or_zero(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v && v->is_number() ? static_cast<float>(v->get<double>()) : 0.0f;
}

// The transcript's timed words, when it can be read.
std::optional<Json> transcript_words(const fs::path& video) {
  auto bytes = base::read_file(transcript_json_path(video));
  if (!bytes) return std::nullopt;
  auto doc = base::json::parse(*bytes);
  if (!doc || !doc->is_object()) return std::nullopt;
  const Json* words = member(*doc, "words");
  if (!words || !words->is_array()) return std::nullopt;
  // Returns a copy, because the parsed document the pointer leads into ends with this function.
  return *words;
}

// (start, end) of word `index`, when the transcript has it.
std::optional<std::pair<std::int64_t, std::int64_t>> word_times(const Json& words, std::int64_t index) {
  // The negative test has to come first: cast to unsigned, -1 would be a huge index. Callers rely
  // on it when they ask for the word before word 0.
  if (index < 0 || static_cast<std::uint64_t>(index) >= words.size()) return std::nullopt;
  const Json& w = words[static_cast<std::size_t>(index)];
  if (!w.is_object()) return std::nullopt;
  return std::pair{transcript_int(member(w, "s")), transcript_int(member(w, "e"))};
}

// (start of the first word, end of the last) from the transcript, by index.
std::optional<std::pair<std::int64_t, std::int64_t>> times_from_transcript(
    const std::optional<Json>& words, std::int64_t first, std::int64_t last) {
  // Only the two outer words are looked up; the times of those between them play no part.
  if (!words || first < 0 || last < first) return std::nullopt;
  const auto a = word_times(*words, first);
  const auto b = word_times(*words, last);
  if (!a || !b) return std::nullopt;
  return std::pair{a->first, b->second};
}

// The selection's times moved out to where the voice starts and stops, not
// into the words around it; as they were when the sound cannot be read.
ClipEdges voice_edges_of(const fs::path& video, const std::optional<Json>& words, const TranscriptSelection& selection,
                         ClipEdges edges) {
  // For a selection of words 5 to 9, the end of word 4 and the start of word 10 are the bounds. At
  // either end of the transcript, or without one, that neighbour stays unset.
  NeighbourWords neighbours;
  if (words) {
    if (auto before = word_times(*words, selection.start_word - 1)) neighbours.previous_end_ms = before->second;
    if (auto after = word_times(*words, selection.end_word + 1)) neighbours.next_start_ms = after->first;
  }
  auto widened = widened_to_voice(video, edges, neighbours);
  if (!widened) {
    base::diag("clip", "selection clip edges kept at the words' times: {}", widened.error().chain());
    return edges;
  }
  return *widened;
}

}  // namespace

// Text and a valid word range are required, and anything less gives no selection. Times and box
// numbers are optional here.
std::optional<TranscriptSelection> selection_from_message(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  TranscriptSelection s;
  const Json* text = member(message, "text");
  if (!text || !text->is_string() || text->get_ref<const std::string&>().empty())
    return std::nullopt;
  s.text = text->get<std::string>();
  s.start_word = int_or_minus_one(message, "start_word");
  s.end_word = int_or_minus_one(message, "end_word");
  // A missing end_word is -1 and so lies below any valid start_word, which makes this one test
  // cover both.
  if (s.start_word < 0 || s.end_word < s.start_word) return std::nullopt;
  // These may stay at -1; create_selection_clip then takes the times from the transcript.
  s.start_ms = int_or_minus_one(message, "start_ms");
  s.end_ms = int_or_minus_one(message, "end_ms");
  s.bbox_top = number_or_zero(message, "bbox_top");
  s.bbox_bottom = number_or_zero(message, "bbox_bottom");
  s.bbox_left = number_or_zero(message, "bbox_left");
  s.bbox_right = number_or_zero(message, "bbox_right");
  s.viewport_h = number_or_zero(message, "viewport_h");
  return s;
}

// The video's file stem serves as its uuid. A selection can also be built without
// selection_from_message, so the word range is tested again before it is cast to unsigned.
base::Result<Clip> create_selection_clip(const fs::path& video,
                                              const TranscriptSelection& selection) {
  const std::string name = video.filename().string();
  if (name.empty() || name == "..") return base::Error("video has no uuid");
  const std::string uuid = base::text::lossy_utf8(video.stem().string());
  if (selection.start_word < 0 || selection.end_word < selection.start_word)
    return base::Error("selection has no timing");

  std::int64_t start_ms = selection.start_ms;
  std::int64_t end_ms = selection.end_ms;
  // Read once for both uses below. An unreadable transcript is no error while the selection has
  // its own times; the edges are then widened without neighbours.
  const std::optional<Json> words = transcript_words(video);
  // Without the page's times the clip would get negative ones; the words'
  // own times are in the transcript.
  if (start_ms < 0 || end_ms < 0) {
    // Both times are replaced even if only one is missing: with 1200 and -1, the 1200 is dropped
    // too, so that start and end come from the same source.
    auto times = times_from_transcript(words, selection.start_word, selection.end_word);
    if (!times || times->first < 0 || times->second < times->first)
      return base::Error("selection has no timing");
    start_ms = times->first;
    end_ms = times->second;
  }
  const ClipEdges edges = voice_edges_of(video, words, selection, {start_ms, end_ms});
  return create_clip(video, uuid, static_cast<std::uint64_t>(selection.start_word),
                     static_cast<std::uint64_t>(selection.end_word), edges.start_ms, edges.end_ms,
                     selection.text);
}

}  // namespace tv

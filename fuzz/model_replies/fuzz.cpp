// What the language model answers, as each feature reads it: the clip
// topics and the quotes they are snapped to, the AI fill of a video's
// details, the metadata texts and chapters, the subtitle clean-up and
// translation, and a video's title. The model may answer anything; each
// reader returns a value or a rejection, and what it keeps stays inside the
// transcript and the limits it was given.

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/unicode.h"
#include "clips/autogen/clip_topics.h"
#include "clips/autogen/snap.h"
#include "clips/subtitle_passes/clean.h"
#include "clips/subtitle_passes/translate.h"
#include "fuzz/support/fuzz_support.h"
#include "media/lang_prompt/language_question.h"
#include "media/lang_prompt/video_title.h"
#include "media/video_details/ai_fill.h"
#include "media/video_details/video_date.h"
#include "media/video_metadata/metadata_generator.h"

namespace {

using tv::fuzz::require;

// A short transcript the quotes and chapters are matched against.
const std::vector<tv::SlimWord>& words() {
  static const std::vector<tv::SlimWord> kWords = [] {
    std::vector<tv::SlimWord> out;
    std::int64_t t = 0;
    for (const char* w : {"So", "today", "we", "talk", "about", "rivers,", "and", "why", "they",
                          "bend.", "Rivers", "bend", "because", "water", "erodes", "banks."}) {
      out.push_back({w, t, t + 400});
      t += 450;
    }
    return out;
  }();
  return kWords;
}

const base::json::Json& transcript() {
  static const base::json::Json kTranscript = [] {
    base::json::Json doc = {{"words", base::json::Json::array()}};
    for (const auto& w : words()) doc["words"].push_back({{"w", w.text}, {"s", w.start_ms}, {"e", w.end_ms}});
    return doc;
  }();
  return kTranscript;
}

void topics(std::string_view text) {
  auto parsed = base::json::read_record<tv::TopicsResponse>(text);
  if (!parsed) return;
  std::size_t from = 0;
  for (const auto& topic : parsed->topics) {
    auto span = tv::snap_topic(topic.first_words, topic.last_words, words(), from);
    if (!span) continue;
    require(span->start_word < span->end_word && span->end_word <= words().size(),
            "a snapped topic lies among the words");
    require(span->start_ms <= span->end_ms, "a snapped topic runs forwards");
    from = span->start_word;
  }
}

void ai_fill(std::string_view text) {
  auto reply = base::json::read_record<tv::GrokFillResponse>(text);
  if (reply && reply->date) (void)tv::parse_video_date(*reply->date);
}

void metadata(std::string_view text) {
  auto doc = base::json::parse(text);
  if (!doc) return;
  constexpr std::uint32_t kLimit = 200;
  for (auto field : {tv::MetadataField::Summary, tv::MetadataField::TitleAlternatives}) {
    auto finished = tv::format_response(field, *doc, kLimit);
    if (auto* kept = std::get_if<std::string>(&finished))
      require(base::text::is_valid_utf8(*kept), "a metadata text is UTF-8");
  }
  static const auto chapter_words = tv::chapter_words(transcript());
  (void)tv::snap_chapters(*doc, chapter_words, 5);
}

void subtitle_passes(std::string_view text) {
  std::vector<std::string> texts;
  for (const auto& w : words()) texts.push_back(w.text);
  const auto alignment = tv::align_subsequence(texts, text);
  for (std::size_t i : alignment.dropped) require(i < texts.size(), "a dropped word exists");
  for (const auto& line : tv::proposed_lines(text))
    require(!line.empty() && line.size() <= 5, "a proposed line of one to five pieces");

  std::vector<std::string> pieces;
  for (auto p : base::text::split_white_space(base::text::trim(text))) pieces.emplace_back(p);
  std::int64_t at = 1000;
  for (const auto& w : tv::spread_over_span(pieces, 1000, 5000)) {
    require(w.start_ms == at && w.start_ms <= w.end_ms && w.end_ms <= 5000,
            "translated words touch inside the sentence's span");
    at = w.end_ms;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  topics(text);
  ai_fill(text);
  metadata(text);
  subtitle_passes(text);
  const std::string title = tv::video_title::clean(text);
  require(title.find('\n') == std::string::npos, "a title of one line");
  require(base::text::count_chars(title) <= tv::video_title::kMaxTitleChars, "a title within its length");
  (void)tv::normalize_language_code(text);
  return 0;
}

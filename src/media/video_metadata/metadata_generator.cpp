/*
 * Generates a video's summary, alternative titles or chapter list with a language model and stores
 * the result as text. One run loads the transcript, builds prompt and schema, and then asks up to
 * five times; each reply is parsed, mined for partial results, and either accepted or rejected
 * with a reason. The Run object carries the partial results from one attempt to the next, where
 * they shape the retry prompt and feed the fallback used when no reply is accepted. Outcomes leave
 * through the metadata file or the failure note, never through a return value.
 */
#include "media/video_metadata/metadata_generator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/backend/chat.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/phrase_match.h"
#include "media/transcript_file.h"
#include "media/video_metadata/generation_outcome.h"
#include "media/video_metadata/metadata_file.h"
#include "media/video_metadata/metadata_settings.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

// Counts the first request too, so there are at most four retries.
constexpr int kAttempts = 5;
constexpr std::size_t kTitleExcerptChars = 8000;
// The chapter limit counts chapters, so the retry prompt states a length of
// its own for chapter titles: the title alternatives' default.
constexpr std::uint32_t kChapterTitleCap = 70;

std::size_t chars(std::string_view s) { return base::text::count_chars(s); }

// Reckons four characters to a word, rounded up and at least 1: a limit of 350 gives 88 words, 70
// gives 18. The sum is made in 64 bits because limit + 3 could wrap in 32.
std::uint32_t word_estimate(std::uint32_t limit) {
  const std::uint32_t w = static_cast<std::uint32_t>((static_cast<std::uint64_t>(limit) + 3) / 4);
  return w == 0 ? 1 : w;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// Accepts any JSON value and gives null for a non-object, so model replies can be probed without
// checking their shape first. The pointer refers into obj and is good only while obj lives
// unchanged.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Absent, non-string and blank members all read as empty, so callers test for emptiness alone.
std::string trimmed_string_member(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v && v->is_string() ? std::string(base::text::trim(v->get_ref<const std::string&>()))
                             : std::string();
}

std::string title_lines(const std::vector<std::string>& titles) {
  std::string out;
  for (const auto& t : titles) {
    if (!out.empty()) out += '\n';
    out += "- " + t;
  }
  return out;
}

std::string log_tag(MetadataField field) {
  return "metadata/" + std::string(metadata_field_key(field));
}

// The stored transcript document, or nothing (with the title alternatives'
// lines saying why).
std::optional<Json> read_transcript(const fs::path& video, MetadataField field) {
  // Only the title alternatives write log lines here; the other fields get the same empty result
  // without them.
  const bool speak = field == MetadataField::TitleAlternatives;
  const fs::path path = transcript_json_path(video);
  auto text = base::read_file(path);
  if (!text.ok()) {
    if (speak) base::diag("metadata", "transcript missing at {}", path.string());
    return std::nullopt;
  }
  auto doc = base::json::parse(*text);
  if (!doc.ok()) {
    if (speak) base::diag("metadata", "parse transcript: {}", doc.error().chain());
    return std::nullopt;
  }
  return std::move(*doc);
}

// One run's state across its attempts.
struct Run {
  MetadataField field;
  std::string tag;
  // Measured in characters for a summary or a title, but in number of chapters for Chapters.
  std::uint32_t limit = 0;
  std::uint32_t words = 1;
  std::string instructions;
  std::string transcript;  // the excerpt for titles, the whole text otherwise
  // Filled for Chapters only; the start times are looked up here once a phrase has matched.
  std::vector<TimedToken> chapter_words;
  std::string last_reason;
  std::vector<std::string> pool;                  // titles accepted so far
  std::optional<std::string> best_summary;        // fewest characters so far
  std::optional<std::string> previous_summary;    // the latest reply's
};

std::string first_user_text(const Run& run) {
  std::string rule;
  switch (run.field) {
    case MetadataField::Summary:
      rule = fmt::format(
          "Target length: ~{} characters (\u2248 {} words). Stay at or under this \u2014 replies "
          "above {} characters will be rejected.",
          run.limit, run.words, run.limit);
      break;
    case MetadataField::TitleAlternatives:
      rule = fmt::format(
          "Return exactly 3 alternative titles. Per-title length: at most {} characters (\u2248 {} "
          "words). Titles longer than {} characters will be dropped.",
          run.limit, run.words, run.limit);
      break;
    case MetadataField::Chapters:
      rule = fmt::format(
          "Return between 3 and {} chapters covering the whole video. For each chapter, provide a "
          "`start_words` field \u2014 the EXACT first 6 to 10 words of that chapter, copied verbatim "
          "from the transcript in order. The app uses these words to locate the chapter's start by "
          "matching them against the transcript word array. Word order and spelling must match the "
          "transcript. The first chapter's `start_words` MUST be the very first words of the "
          "transcript. These chapters can be short but what matters is the importance of the topic "
          "\u2014 the list of chapters should give a good overview of the video. Formulate each "
          "chapter title as a provocative, original, or shocking statement.",
          run.limit);
      break;
  }
  // The order is instructions, length rule, transcript. The rule repeats the limit that the reply
  // is later checked against.
  return std::string(base::text::trim(run.instructions)) + "\n\n" + rule +
         "\n\nTranscript excerpt:\n\n" + run.transcript;
}

std::string summary_hint(const Run& run, const std::string& previous) {
  const auto c = static_cast<std::uint32_t>(chars(previous));
  // The comparison comes first because an unsigned subtraction would wrap for a reply shorter than
  // the limit.
  const std::uint32_t over = c < run.limit ? 0 : c - run.limit;
  // Stands in for a limit of 0, which would otherwise be a division by zero.
  const float ratio_base = run.limit == 0 ? 1.0f : static_cast<float>(run.limit);
  const float ratio = static_cast<float>(over) / ratio_base;
  if (ratio >= 0.8f) return "Make it about twice shorter \u2014 roughly half its current length.";
  if (over > 399) return "Remove one whole sentence \u2014 the least important one.";
  // Aims 5% below the limit, so that a model which cuts a little too few words can still pass.
  const float target = std::max(0.95f * static_cast<float>(run.limit), 30.0f);
  const float excess = std::max(static_cast<float>(c) - target, 0.0f);
  const auto k = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(excess / 3.5f)));
  return fmt::format("Give the same summary but remove about {} words.", k);
}

// Attempts are numbered from 0 and attempt 0 uses first_user_text, so this sees 1 to 4. Summary
// retries send back the previous reply to be shortened, without the transcript; titles and
// chapters send the transcript again, since they need new material from it.
std::string retry_user_text(const Run& run, int attempt) {
  switch (run.field) {
    case MetadataField::Summary: {
      const std::string previous = run.previous_summary.value_or("");
      if (attempt == 1)
        return "Shorten this text. Reply with the shortened version only, nothing else.\n\n" +
               previous;
      return fmt::format(
          "The summary below is still too long and must be shortened. {} Keep the same facts, "
          "names, and order \u2014 delete only the least important words, secondary details, and "
          "qualifiers. Reply with the shortened summary only, nothing else.\n\nSummary:\n{}",
          summary_hint(run, previous), previous);
    }
    case MetadataField::TitleAlternatives: {
      // Asks for what is missing from three: with one title in the pool it wants two more. The
      // floor of 1 covers a pool that already holds three or more, gathered over several rejected
      // replies.
      const long wanted = std::max(1L, 3L - static_cast<long>(run.pool.size()));
      const std::string accepted =
          run.pool.empty()
              ? std::string()
              : "\n\nAlready accepted (do not repeat these):\n" + title_lines(run.pool);
      return fmt::format(
          "Provide {} alternative title(s) \u2014 each at most {} characters (\u2248 {} words). "
          "Titles longer than {} characters will be dropped, so stay strictly under the cap. "
          "Different angle / framing than any already-accepted title.{}\n\nTranscript "
          "excerpt:\n\n{}",
          wanted, run.limit, run.words, run.limit, accepted, run.transcript);
    }
    case MetadataField::Chapters:
      return fmt::format(
          "Your previous reply was rejected \u2014 either some chapter titles were longer than {} "
          "characters, or some `start_words` didn't match the transcript. Try again: provide "
          "chapters covering the whole video, each with `start_words` (6\u201310 words copied "
          "VERBATIM from the transcript, marking that chapter's start) and a `title` (\u2264 {} "
          "characters, \u2248 {} words). The first chapter's `start_words` MUST be the opening "
          "words of the transcript.\n\nTranscript excerpt:\n\n{}",
          kChapterTitleCap, kChapterTitleCap, word_estimate(kChapterTitleCap), run.transcript);
  }
  return {};
}

// Keeps what is usable from a reply whether or not the reply as a whole is accepted. Chapters keep
// nothing, as neither the retry prompt nor the fallback for them builds on earlier replies.
void accumulate(Run& run, const Json& reply) {
  if (run.field == MetadataField::TitleAlternatives) {
    const Json* titles = member(reply, "titles");
    if (!titles || !titles->is_array()) return;
    for (const Json& t : *titles) {
      if (!t.is_string()) continue;
      std::string title(base::text::trim(t.get_ref<const std::string&>()));
      // The same test as in format_response, so a pooled title already fits the limit and needs no
      // check in the fallback.
      if (title.empty() || chars(title) > run.limit) continue;
      // Later replies may offer a title again in other capitals; counting it twice would let the
      // fallback write fewer than three different titles.
      if (std::any_of(run.pool.begin(), run.pool.end(),
                      [&](const std::string& p) { return ascii_iequal(p, title); }))
        continue;
      run.pool.push_back(std::move(title));
    }
  } else if (run.field == MetadataField::Summary) {
    const Json* summary = member(reply, "summary");
    if (!summary || !summary->is_string()) {
      run.previous_summary.reset();
      return;
    }
    std::string text(base::text::trim(summary->get_ref<const std::string&>()));
    run.previous_summary = text;
    // The strict comparison keeps the earlier of two equally short summaries.
    if (!run.best_summary || chars(text) < chars(*run.best_summary)) run.best_summary = text;
  }
}

void store(const fs::path& video, const Run& run, const std::string& text, int attempt) {
  if (auto saved = save_metadata_entry(video, run.field, text); !saved.ok())
    base::diag(run.tag, "write err: {}", saved.error().chain());
  if (attempt > 0) base::diag(run.tag, "succeeded on retry #{}", attempt);
}

// After five rejections: the summary's shortest reply cut to the limit, or
// three titles gathered across the attempts. False when there is nothing.
bool fall_back(const fs::path& video, const Run& run, const std::atomic<bool>& cancel) {
  if (run.field == MetadataField::Summary) {
    if (cancel.load() || !run.best_summary) return false;
    // The limit is applied by cutting here, because every reply so far was turned down.
    const std::string cut = truncate_to_cap(*run.best_summary, run.limit);
    if (cut.empty()) return false;
    if (auto saved = save_metadata_entry(video, run.field, cut); !saved.ok())
      base::diag(run.tag, "truncation-fallback write err: {}", saved.error().chain());
    else
      base::diag(run.tag, "all attempts over cap; wrote truncated ({} chars)", chars(cut));
    return true;
  }
  // Reached when no single reply had three fitting titles, yet together they do: two from one
  // attempt and a new one from another are enough. The first three accepted are written, in order
  // of arrival.
  if (run.field == MetadataField::TitleAlternatives && run.pool.size() >= 3) {
    const std::vector<std::string> first(run.pool.begin(), run.pool.begin() + 3);
    if (auto saved = save_metadata_entry(video, run.field, title_lines(first)); !saved.ok())
      base::diag(run.tag, "fallback write err: {}", saved.error().chain());
    else
      base::diag(run.tag, "wrote from accumulated pool");
    return true;
  }
  return false;
}

}  // namespace

// Describes the reply to the model as an object with one required member. The limit becomes a
// maxLength for summaries and titles; for chapters it does not appear, and snap_chapters applies
// it to the finished list. The limits are checked again on the reply, so the schema is guidance
// and not the last word.
Json metadata_schema(MetadataField field, std::uint32_t limit) {
  auto object_of = [](const char* name, Json property) {
    return Json{{"type", "object"},
                {"additionalProperties", false},
                {"required", Json::array({name})},
                {"properties", Json{{name, std::move(property)}}}};
  };
  switch (field) {
    case MetadataField::Summary:
      return object_of("summary", Json{{"type", "string"}, {"maxLength", limit}});
    case MetadataField::TitleAlternatives:
      // One title is enough for the schema although format_response wants three, so a short reply
      // can still add to the pool.
      return object_of("titles", Json{{"type", "array"},
                                      {"items", Json{{"type", "string"}, {"maxLength", limit}}},
                                      {"minItems", 1},
                                      {"maxItems", 5}});
    case MetadataField::Chapters: {
      Json chapter = {{"type", "object"},
                      {"additionalProperties", false},
                      {"required", Json::array({"start_words", "title"})},
                      {"properties",
                       Json{{"start_words", Json{{"type", "string"}}},
                            {"title", Json{{"type", "string"}}}}}};
      return object_of("chapters", Json{{"type", "array"},
                                        {"minItems", 1},
                                        {"maxItems", 20},
                                        {"items", std::move(chapter)}});
    }
  }
  return Json::object();
}

// Judges one reply on its own and gives either the text to store or the reason for refusing it.
// Attempts made before play no part; they count only in accumulate and fall_back.
Finished format_response(MetadataField field, const Json& reply, std::uint32_t limit) {
  if (field == MetadataField::Summary) {
    const std::string summary = trimmed_string_member(reply, "summary");
    if (summary.empty()) return Rejected{"empty summary"};
    // Characters are counted, not bytes, so accented text is not held to a shorter limit. A
    // summary of exactly the limit passes.
    if (chars(summary) > limit)
      return Rejected{fmt::format("summary {} chars > cap {}", chars(summary), limit)};
    return summary;
  }
  if (field == MetadataField::TitleAlternatives) {
    std::vector<std::string> titles;
    if (const Json* list = member(reply, "titles"); list && list->is_array()) {
      for (const Json& t : *list) {
        if (!t.is_string()) continue;
        std::string title(base::text::trim(t.get_ref<const std::string&>()));
        // Titles are dropped one by one: five titles of which two are too long still pass with the
        // other three.
        if (!title.empty() && chars(title) <= limit) titles.push_back(std::move(title));
      }
    }
    if (titles.size() < 3)
      return Rejected{fmt::format("only {} titles within cap {}", titles.size(), limit)};
    return title_lines(titles);
  }
  return Rejected{"Chapters must be finalised via snap_chapters, not format_response"};
}

// Pairs each transcript word's start time with its token in the form used for matching. It reads
// the short member names of the stored words, so it expects a transcript that has been through the
// normaliser.
std::vector<TimedToken> chapter_words(const Json& transcript) {
  std::vector<TimedToken> words;
  const Json* list = member(transcript, "words");
  if (!list || !list->is_array()) return words;
  for (const Json& w : *list) {
    const Json* text = member(w, "w");
    std::string token =
        normalize_match_token(text && text->is_string() ? text->get_ref<const std::string&>() : "");
    // Words that normalise to nothing are left out, so positions in this list can differ from
    // those in the transcript's own array. That is why the start time travels with the token.
    if (token.empty()) continue;
    words.push_back(TimedToken{transcript_int(member(w, "s")), std::move(token)});
  }
  return words;
}

// Turns the model's quoted opening words into real start times. Each chapter's phrase is looked up
// in the transcript tokens, going forward from the previous hit, and the matched word's start
// becomes the chapter's time. Chapters without a title, a phrase or a match are dropped singly;
// the reply is refused only if fewer than two are left.
Finished snap_chapters(const Json& reply, const std::vector<TimedToken>& words,
                       std::uint32_t limit) {
  // Built in step with words, so an index found in tokens is also valid in words.
  std::vector<std::string> tokens;
  tokens.reserve(words.size());
  for (const auto& w : words) tokens.push_back(w.token);

  struct Chapter {
    std::int64_t start_ms;
    std::string title;
  };
  std::vector<Chapter> chapters;
  std::size_t search_from = 0;
  const Json* list = member(reply, "chapters");
  const std::size_t count = list && list->is_array() ? list->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Json& element = (*list)[i];
    const std::string start_words = trimmed_string_member(element, "start_words");
    const std::string title = trimmed_string_member(element, "title");
    if (title.empty()) {
      base::diag("metadata/chapters", "chapter {}: empty title \u2014 dropping", i);
      continue;
    }
    const auto phrase = phrase_to_norm_words(start_words);
    if (phrase.empty()) {
      base::diag("metadata/chapters", "chapter {}: empty start_words \u2014 dropping", i);
      continue;
    }
    auto match = match_anchor_phrase(phrase, tokens, search_from);
    if (!match) {
      base::diag("metadata/chapters", "chapter {}: start_words {} not found \u2014 dropping", i,
                 base::json::quote(start_words));
      continue;
    }
    // The first chapter that survives is placed at 0 wherever its words matched, so the list
    // covers the video from its beginning.
    const std::int64_t start = chapters.empty() ? 0 : words[match->first].start_ms;
    chapters.push_back(Chapter{start, title});
    // Moves past the matched first word only, not past the whole phrase, so a chapter that begins
    // soon after is not missed. A dropped chapter leaves the position as it was.
    search_from = match->first + 1;
  }
  std::vector<Chapter> kept;
  // Two neighbours with the same start cannot both be shown, so the earlier title is kept. This
  // can happen when the second chapter matches a word at 0 ms, as the first was set to 0.
  for (auto& c : chapters)
    if (kept.empty() || kept.back().start_ms != c.start_ms) kept.push_back(std::move(c));
  // Cut after duplicates are gone, so they do not use up places within the limit.
  if (kept.size() > limit) kept.resize(limit);
  if (kept.size() < 2) return Rejected{fmt::format("only {} chapters survived snapping", kept.size())};
  std::string out;
  for (const auto& c : kept) {
    if (!out.empty()) out += '\n';
    out += "- " + chapter_timestamp(c.start_ms) + " " + c.title;
  }
  return out;
}

// Shortens at the last sentence end within the cap if that leaves at least half of it, else at a
// word break with an ellipsis. With cap 16, "Hello world. Foo bar baz" becomes "Hello world.", as
// 12 is at least 8. With cap 12, "One. Two three four" has only "One." to offer, 4 against 6, so
// it becomes "One. Two" plus the ellipsis.
std::string truncate_to_cap(std::string_view text, std::uint32_t cap) {
  // Decoded first so that positions count code points and no cut falls inside a multi-byte
  // character.
  const std::u32string t = base::text::decode(base::text::trim(text));
  // A cap of 0 means no cut at all; leaving here also keeps the cap - 1 below from wrapping.
  if (cap == 0 || t.size() <= cap) return base::text::encode(t);
  const std::u32string_view head = std::u32string_view(t).substr(0, cap);
  const auto end = head.find_last_of(U".!?");
  if (end != std::u32string_view::npos) {
    const std::string sentence =
        std::string(base::text::trim(base::text::encode(head.substr(0, end + 1))));
    if (chars(sentence) >= cap / 2) return sentence;
  }
  // One place is held back for the ellipsis, so the result stays within the cap.
  std::u32string_view head2 = std::u32string_view(t).substr(0, cap - 1);
  // Walks back to the last white space. A text without any keeps the plain cut at cap - 1
  // characters.
  for (std::size_t i = head2.size(); i-- > 0;) {
    if (base::text::is_white_space(head2[i])) {
      head2 = head2.substr(0, i);
      break;
    }
  }
  return std::string(base::text::trim_end(base::text::encode(head2))) + "\u2026";
}

// Drops the milliseconds and shows hours only from 3600 seconds on: 65000 gives "1:05", 3599000
// gives "59:59" and 3600000 gives "1:00:00". Negative times show as "0:00", and very large ones
// are held at the 32-bit maximum.
std::string chapter_timestamp(std::int64_t start_ms) {
  const std::int64_t secs = std::max<std::int64_t>(0, start_ms / 1000);
  const auto s = static_cast<std::uint32_t>(std::min<std::int64_t>(secs, UINT32_MAX));
  if (s <= 3599) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

// Runs on the caller's thread and blocks through the model calls. The cancel flag is polled around
// each call, so a cancelled run ends after the call in progress; it stores nothing from that call
// and notes no failure.
void generate_metadata_field(const fs::path& video, MetadataField field,
                             const std::atomic<bool>& cancel) {
  Run run;
  run.field = field;
  run.tag = log_tag(field);
  // Cleared at the start, so a reason from an earlier run does not outlive a run that succeeds or
  // is cancelled.
  clear_generation_failure(video, field);

  auto transcript = read_transcript(video, field);
  if (!transcript) return note_generation_failure(video, field, "the video has no transcript yet");
  run.transcript = trimmed_string_member(*transcript, "text");
  if (run.transcript.empty()) {
    if (field == MetadataField::TitleAlternatives)
      base::diag("metadata", "transcript text empty \u2014 skipping");
    return note_generation_failure(video, field, "the transcript has no text");
  }
  // Titles work from the opening part; a summary and chapters must cover the whole video and keep
  // the full text.
  if (field == MetadataField::TitleAlternatives)
    run.transcript = std::string(base::text::take_chars(run.transcript, kTitleExcerptChars));
  if (field == MetadataField::Chapters) {
    // Checked before any model call, since without words no chapter could be given a time.
    run.chapter_words = chapter_words(*transcript);
    if (run.chapter_words.empty()) {
      base::diag("metadata/chapters", "transcript has no words \u2014 skipping");
      return note_generation_failure(video, field, "the transcript has no words");
    }
  }

  run.limit = metadata_field_limit(field);
  run.words = word_estimate(run.limit);
  // A video without a record, or a record without a language, passes on an empty language.
  const auto info = read_video_info(video);
  const std::optional<std::string> language = info ? info->language : std::nullopt;
  run.instructions = metadata_instructions(field, language);
  const std::string prompt = pick_prompt_for_lang(
      metadata_field_key(field),
      language ? std::optional<std::string_view>(*language) : std::nullopt);
  const Json schema = metadata_schema(field, run.limit);

  for (int n = 0; n < kAttempts; ++n) {
    if (cancel.load()) {
      base::diag(run.tag, "cancelled before attempt {}", n);
      return;
    }
    const std::string user = n == 0 ? first_user_text(run) : retry_user_text(run, n);
    auto reply = chat_structured(metadata_feature_id(field), prompt, "", user,
                                 metadata_tool_name(field), schema, Reasoning::Low);
    // Retries are meant for answers that broke the rules; a failed call ends the run at once, and
    // so does a reply that is not JSON.
    if (!reply.ok()) {
      base::diag(run.tag, "llm err: {}", reply.error().chain());
      return note_generation_failure(video, field, "the language model failed: " + reply.error().message());
    }
    // Asked again because the flag may have been set while the call was under way; the reply is
    // dropped before it can be stored.
    if (cancel.load()) {
      base::diag(run.tag, "cancelled after attempt {}; discarding result", n);
      return;
    }
    auto parsed = base::json::parse(*reply);
    if (!parsed.ok()) {
      base::diag(run.tag, "response wasn't valid JSON: {} | raw: {}", parsed.error().chain(),
                 *reply);
      return note_generation_failure(video, field, "the language model's answer was not JSON");
    }
    // Comes before the verdict, so that a rejected reply still feeds the next prompt and the
    // fallback.
    accumulate(run, *parsed);
    // Chapters need the transcript's words to be judged, which format_response does not receive.
    const Finished finished = field == MetadataField::Chapters
                                  ? snap_chapters(*parsed, run.chapter_words, run.limit)
                                  : format_response(field, *parsed, run.limit);
    if (auto* text = std::get_if<std::string>(&finished)) {
      store(video, run, *text, n);
      return;
    }
    run.last_reason = std::get<Rejected>(finished).reason;
    base::diag(run.tag, "attempt {} rejected: {}", n, run.last_reason);
  }
  // Reached only after all attempts were rejected. A fallback text counts as a result, so no
  // failure is noted for it.
  if (fall_back(video, run, cancel)) return;
  base::diag(run.tag, "gave up after {} attempts (last reason: {})", kAttempts, run.last_reason);
  // fall_back also returns false for a cancelled summary run, and a cancelled run must not be
  // reported as a failure.
  if (!cancel.load())
    note_generation_failure(video, field,
                            fmt::format("none of the language model's {} answers could be used (the last: {})",
                                        kAttempts, run.last_reason));
}

}  // namespace tv

/*
 * Makes the one model call that picks passages, and holds both ends of its contract. The
 * transcript is cut to size, the target count is written into the prompt, and the schema asks for
 * the same keys that the read_json overloads require, so the two must change together. Each way
 * the call can end becomes a TopicsOutcome kind instead of an error for the caller to unpack.
 */
#include "clips/autogen/clip_topics.h"

#include <cmath>
#include <limits>

#include "app/backend/chat.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/autogen/clip_topics_prompt.h"

namespace tv {
namespace {

using base::json::Json;

constexpr std::size_t kUserTextChars = 60000;
// Shortens the log line only; the outcome's raw field keeps the whole reply.
constexpr std::size_t kLoggedReplyChars = 400;

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

void read_json(const base::json::Obj& o, Topic& t) {
  o.req("first_words", t.first_words);
  o.req("last_words", t.last_words);
}

void read_json(const base::json::Obj& o, TopicsResponse& r) {
  o.req("topics", r.topics);
}

// A video of 10 minutes gives 2.5, rounded to 3; 3 minutes give 0.75, rounded to 1 and raised to
// 2; 200 minutes give 50, held at 40.
std::int64_t target_clip_count(std::int64_t duration_ms) {
  const double minutes = std::max(0.0, static_cast<double>(duration_ms) / 60000.0);
  const double quarter = std::round(minutes * 0.25);  // halves away from zero
  std::int64_t n = 0;
  // Casting a NaN or an out-of-range double to an integer is undefined, so both are caught before
  // the cast.
  if (std::isnan(quarter))
    n = 0;
  else if (quarter >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    n = std::numeric_limits<std::int64_t>::max();
  else
    n = static_cast<std::int64_t>(quarter);
  if (n < 3) n = 2;
  return std::min<std::int64_t>(n, 40);
}

std::string clip_topics_user_text(std::string_view transcript_text) {
  return std::string(base::text::take_chars(transcript_text, kUserTextChars));
}

Json clip_topics_schema() {
  Json topic = {{"type", "object"},
                {"properties",
                 {{"first_words", {{"type", "string"}}}, {"last_words", {{"type", "string"}}}}},
                {"required", Json::array({"first_words", "last_words"})},
                {"additionalProperties", false}};
  return Json{{"type", "object"},
              {"properties", {{"topics", {{"type", "array"}, {"items", std::move(topic)}}}}},
              {"required", Json::array({"topics"})},
              {"additionalProperties", false}};
}

std::string clip_topics_system_text(std::int64_t target) {
  // The header goes first, since it mentions the placeholder too and is not meant for the model.
  std::string text = strip_prompt_header(kClipTopicsPromptDocument);
  replace_all(text, "{target_clips}", std::to_string(target));
  return text;
}

TopicsOutcome request_clip_topics(std::string_view user_text, std::int64_t target) {
  TopicsOutcome outcome;
  auto reply = chat_structured("clip-topics", "clip_topics", clip_topics_system_text(target),
                               user_text, "clip_topics", clip_topics_schema(), Reasoning::Medium);
  if (!reply) {
    base::diag("clip-autogen", "llm err: {}", reply.error().chain());
    outcome.kind = TopicsOutcome::Kind::LlmFailed;
    outcome.message = reply.error().chain();
    return outcome;
  }
  auto parsed = base::json::read_record<TopicsResponse>(*reply);
  if (!parsed) {
    base::diag("clip-autogen", "parse topics JSON err: {} | raw: {}", parsed.error().chain(),
               base::text::take_chars(*reply, kLoggedReplyChars));
    outcome.kind = TopicsOutcome::Kind::Unparseable;
    outcome.message = parsed.error().chain();
    outcome.raw = *reply;
    return outcome;
  }
  // An empty topic list is still this kind; the caller decides what it means.
  outcome.kind = TopicsOutcome::Kind::Topics;
  outcome.response = std::move(parsed).value();
  return outcome;
}

}  // namespace tv

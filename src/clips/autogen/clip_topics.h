#pragma once
// Asking the language model which passages of a transcript would each make a
// good short clip. The model only sees plain text and names each passage by
// its verbatim opening and closing words; snap_topic finds them again among
// the timed words.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace tv {

struct Topic {
  std::string first_words;
  std::string last_words;
  bool operator==(const Topic&) const = default;
};

struct TopicsResponse {
  std::vector<Topic> topics;  // in the model's order
  bool operator==(const TopicsResponse&) const = default;
};

// Strict: both keys required, strings only, no repeated key, nothing after
// the value; other keys are ignored.
void read_json(const base::json::Obj& o, Topic& t);
void read_json(const base::json::Obj& o, TopicsResponse& r);

// round(minutes / 4), halves away from zero, clamped to 2..40, for the end
// time of the transcript's last word.
std::int64_t target_clip_count(std::int64_t duration_ms);

// The transcript text, cut to its first 60000 characters.
std::string clip_topics_user_text(std::string_view transcript_text);

// The reply's JSON schema, forced through the "clip_topics" tool.
base::json::Json clip_topics_schema();

// The prompt with the target count written in.
std::string clip_topics_system_text(std::int64_t target);

struct TopicsOutcome {
  enum class Kind { Topics, LlmFailed, Unparseable };
  Kind kind = Kind::LlmFailed;
  TopicsResponse response;  // Topics (may be empty)
  std::string message;      // LlmFailed: the call's error; Unparseable: the parse error
  std::string raw;          // Unparseable: the reply
};

// One structured model call ("clip-topics"); blocks for it.
TopicsOutcome request_clip_topics(std::string_view user_text, std::int64_t target);

}  // namespace tv

// What a named model server sends back, and the chat request that says what
// its answer must be: the chat reply (message, tool calls, think blocks,
// refusals), the structured answer checked against the request's schema,
// the speech server's verbose_json transcript, and the cause of a refusal.
//
// The first byte picks the reader; for a chat the rest is the program's
// request, a line "=====", the reply's status on a line of its own and the
// reply's body.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/encoding.h"
#include "base/unicode.h"
#include "fuzz/support/fuzz_support.h"
#include "model_server/chat_reply.h"
#include "model_server/schema_check.h"
#include "model_server/server_errors.h"
#include "model_server/speech_adapter.h"

namespace {

using Json = base::json::Json;

// A line the program shows: one line, valid UTF-8.
void require_model_line(const std::string& text, const char* what) {
  tv::fuzz::require(base::text::is_valid_utf8(text), what);
  tv::fuzz::require(text.find_first_of("\r\n") == std::string::npos, what);
}

void model_chat(std::string_view text) {
  constexpr std::string_view kSeparator = "\n=====\n";
  const auto cut = text.find(kSeparator);
  auto request = base::json::parse(text.substr(0, cut));
  std::string_view reply = cut == std::string_view::npos ? text : text.substr(cut + kSeparator.size());
  const auto line_end = reply.find('\n');
  const int status = static_cast<int>(base::parse_int(reply.substr(0, line_end)).value_or(200));
  reply = line_end == std::string_view::npos ? std::string_view() : reply.substr(line_end + 1);

  const localbackend::ChatTarget target = localbackend::chat_target_of(request && request->is_object() ? *request : Json::object());
  const localbackend::ChatAnswer answer = localbackend::read_chat_answer(status, reply);
  if (!answer.error.empty()) return require_model_line(answer.error, "a chat failure is one line");
  tv::fuzz::require(answer.message.is_object() && answer.message["role"] == "assistant",
                    "an answer is an assistant message");
  if (target.kind == localbackend::ChatTarget::Kind::Text) return;
  auto value = localbackend::structured_answer(answer, target);
  if (!value) return require_model_line(value.error().message(), "a refused answer says why in one line");
  tv::fuzz::require(!localbackend::schema_violation(*value, target.schema), "a taken answer fits");
}

void model_speech(std::string_view text) {
  auto reply = base::json::parse(text);
  if (!reply) return;
  auto transcript = localbackend::transcript_of_reply(*reply);
  if (!transcript) return;
  std::int64_t floor = 0;
  for (const auto& w : transcript->words) {
    tv::fuzz::require(!w.text.empty() && base::text::is_valid_utf8(w.text), "a word is valid text");
    tv::fuzz::require(w.start_ms >= floor && w.end_ms >= w.start_ms, "words rise and do not overlap");
    tv::fuzz::require(w.confidence >= 0 && w.confidence <= 1, "a confidence is a probability");
    if (transcript->duration_s)
      tv::fuzz::require(w.end_ms <= std::llround(std::clamp(*transcript->duration_s, 0.0, 1e7) * 1000.0),
                        "words lie inside the audio");
    floor = w.end_ms;
  }
}

void model_refusal(tv::fuzz::Input& in) {
  const int status = static_cast<int>(in.take_u64(2));
  require_model_line(localbackend::server_error_cause(status, in.rest()), "a refusal's cause is one line");
}

// A value and a schema, each a JSON document, on either side of a line "=====".
void model_schema(std::string_view text) {
  const auto cut = text.find("\n=====\n");
  if (cut == std::string_view::npos) return;
  auto value = base::json::parse(text.substr(0, cut));
  auto schema = base::json::parse(text.substr(cut + 7));
  if (!value || !schema) return;
  if (auto violation = localbackend::schema_violation(*value, *schema))
    tv::fuzz::require(base::text::is_valid_utf8(*violation), "a violation is valid text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  switch (in.take_u64(1) % 4) {
    case 0:
      model_chat(in.rest());
      break;
    case 1:
      model_speech(in.rest());
      break;
    case 2:
      model_refusal(in);
      break;
    default:
      model_schema(in.rest());
  }
  return 0;
}

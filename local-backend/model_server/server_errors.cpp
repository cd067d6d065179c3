/*
 * Reduces the body of a refused request to one line of text. server_error_cause reads the body as
 * JSON where it can, taking token counts from fields first and then a message from several known
 * places; other bodies are used as raw text. That text is shortened, made valid UTF-8 and compared
 * with two known overflow wordings, and whatever does not match is returned behind the HTTP
 * status.
 */
#include "model_server/server_errors.h"

#include <fmt/format.h>

#include <optional>
#include <regex>

#include "base/encoding.h"
#include "base/json.h"
#include "base/unicode.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Counts bytes, since it is applied with substr. A cut through the middle of a character is mended
// by the lossy_utf8 call that follows it.
constexpr std::size_t kMatchedChars = 2048;

// A value that is no object, a missing key and a field of another type all give nothing, so
// callers can try one place after another without checking shapes first.
std::optional<std::string> error_text_field(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<long long> error_number_field(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

std::string overflow_text(long long context, long long asked) {
  return fmt::format(
      "the model server's context of {} tokens is too small for this transcript ({} tokens)",
      context, asked);
}

// vLLM: "This model's maximum context length is 16384 tokens. However, you
// requested 122946 tokens (112946 in the messages, ...)"; llama-server's
// message carries the same numbers when its fields are missing.
// Numbers too long for a count leave the sentence to the server's own text.
std::optional<std::string> overflow_from_text(const std::string& message) {
  // The gap between the two numbers may hold no digit, so the second group is the first number
  // after the limit. Both patterns are compiled once and kept.
  static const std::regex vllm(R"(maximum context length is (\d+) tokens[^\d]*?requested (\d+) tokens)");
  static const std::regex llama(R"(request \((\d+) tokens\) exceeds the available context size \((\d+) tokens\))");
  std::smatch m;
  // The two servers state their numbers in opposite order, so the group positions are passed in.
  // For the first sentence above, counts(1, 2) gives a context of 16384 tokens and a transcript of
  // 122946.
  auto counts = [&m](int context, int asked) -> std::optional<std::string> {
    auto c = base::parse_int(m[context].str());
    auto a = base::parse_int(m[asked].str());
    if (!c || !a) return std::nullopt;
    return overflow_text(*c, *a);
  };
  if (std::regex_search(message, m, vllm)) return counts(1, 2);
  if (std::regex_search(message, m, llama)) return counts(2, 1);
  return std::nullopt;
}

// The first place that holds text wins: "error", its "message", the top-level "message", then
// "detail". An "error" object without a text message does not end the search. An empty result
// means that nothing was found.
std::string message_of(const Json& body) {
  if (body.is_string()) return body.get<std::string>();
  if (!body.is_object()) return {};
  if (auto error = body.find("error"); error != body.end()) {
    if (error->is_string()) return error->get<std::string>();
    if (auto m = error_text_field(*error, "message")) return *m;
  }
  if (auto m = error_text_field(body, "message")) return *m;  // flat: {"object":"error","message":...}
  if (auto detail = body.find("detail"); detail != body.end()) {
    if (detail->is_string()) return detail->get<std::string>();
    if (detail->is_array()) {  // FastAPI's validation list
      std::string out;
      for (const auto& d : *detail) {
        // Entries without a "msg" are left out; the others are joined as "first; second".
        if (auto m = error_text_field(d, "msg")) out += (out.empty() ? "" : "; ") + *m;
      }
      return out;
    }
  }
  return {};
}

}  // namespace

std::string short_server_text(std::string_view text, std::size_t max_chars) {
  std::string clean = base::text::lossy_utf8(text);
  std::string one_line;
  // Works byte by byte, which is fine in UTF-8: the bytes of a longer character are never equal to
  // a tab or a line break.
  for (char c : clean) one_line.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
  std::string_view trimmed = base::text::trim(one_line);
  std::string out(base::text::take_chars(trimmed, max_chars));
  // The sizes differ exactly when something was cut off, so a text that fits gets no ellipsis.
  if (out.size() < trimmed.size()) out += "…";
  return out;
}

std::string server_error_cause(int status, std::string_view body) {
  auto parsed = base::json::parse(body);
  std::string message;
  if (parsed) {
    const Json& j = *parsed;
    if (j.is_object()) {
      if (auto error = j.find("error"); error != j.end() && error->is_object()) {
        auto n_prompt = error_number_field(*error, "n_prompt_tokens");
        auto n_ctx = error_number_field(*error, "n_ctx");
        // Both counts are needed for the sentence. Fields are preferred to the patterns below
        // because they do not depend on the server's wording.
        if (n_prompt && n_ctx) return overflow_text(*n_ctx, *n_prompt);
      }
    }
    message = message_of(j);
  } else {
    // Cut before the copy is made, so a huge body that is not JSON is not duplicated.
    message = std::string(body.substr(0, kMatchedChars));
  }
  // Overflow texts are matched on valid text only, and a short one: the
  // matcher recurses over its input, and a hostile body can be megabytes.
  message = base::text::lossy_utf8(std::string_view(message).substr(0, kMatchedChars));
  if (auto overflow = overflow_from_text(message)) return *overflow;
  std::string cause = short_server_text(message);
  // An empty body with status 503 gives just "HTTP 503", with no dangling colon.
  if (cause.empty()) return fmt::format("HTTP {}", status);
  return fmt::format("HTTP {}: {}", status, cause);
}

}  // namespace localbackend

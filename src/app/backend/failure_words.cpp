/*
 * Turns an error chain into a short sentence by searching it for known phrases. A chain with an
 * HTTP status is split into code and body, and the body's own words are preferred to a sentence
 * chosen by the code. A chain that matches nothing is shown as it is, and each result is cut to
 * the same length. The phrases must stay in step with the code that writes those errors.
 */
#include "app/backend/failure_words.h"

#include <fmt/format.h>

#include <string_view>

#include "app/backend/rest.h"
#include "base/unicode.h"

namespace tv {

namespace {

// A line on the row, not a page.
constexpr std::size_t kShownChars = 200;

std::string status_in_words(int code) {
  switch (code) {
    case 401: return "your session expired \u2014 log in again";
    case 403: return "the backend refused the request";
    case 404: return "the backend does not know this request";
    case 413: return "the file is too large for the backend";
    case 429: return "too many requests \u2014 try again later";
    case 502:
    case 503:
    case 504: return "the server did not answer";
    default: break;
  }
  // Other codes from 500 up blame the backend; the rest, including 0 when no digits were found,
  // read as a refusal.
  return code >= 500 ? "the backend failed" : "the backend refused the request";
}

// An object store's XML refusal: its code says what it refused.
std::string storage_refusal(std::string_view body) {
  const auto open = body.find("<Code>");
  if (open == std::string_view::npos) return {};
  const auto from = open + 6;
  const auto close = body.find("</Code>", from);
  if (close == std::string_view::npos) return {};
  return fmt::format("the storage refused the upload ({})", body.substr(from, close - from));
}

// "<what> returned HTTP <code>: <body>": the body's words, else the code's.
std::string http_failure(std::string_view after_http) {
  int code = 0;
  std::size_t i = 0;
  // Stops once the code reaches 1000, so a long run of digits cannot overflow the int.
  while (i < after_http.size() && after_http[i] >= '0' && after_http[i] <= '9' && code < 1000)
    code = code * 10 + (after_http[i++] - '0');
  std::string_view body = after_http.substr(i);
  if (body.starts_with(": ")) body.remove_prefix(2);
  body = base::text::trim(body);
  // Tested before the general wording, because an XML body starts with "<" and would otherwise be
  // reduced to the status sentence.
  if (std::string refused = storage_refusal(body); !refused.empty()) return refused;
  std::string words(base::text::trim(reply_in_words(body)));
  // Markup and raw JSON are not words: "413: <html>" gives code 413 and a body starting with "<",
  // so the row says the file is too large.
  if (words.empty() || words.starts_with('<') || words.starts_with('{')) return status_in_words(code);
  return words;
}

std::string in_words(const std::string& chain) {
  constexpr std::string_view kHttp = " returned HTTP ";
  constexpr std::string_view kService = "transcription error: ";
  // The HTTP test comes first, so a chain that also holds a later phrase is still explained by its
  // reply.
  if (auto at = chain.find(kHttp); at != std::string::npos)
    return http_failure(std::string_view(chain).substr(at + kHttp.size()));
  if (auto at = chain.find(kService); at != std::string::npos) return chain.substr(at + kService.size());
  if (chain.find("curl failed") != std::string::npos || chain.starts_with("chat request failed"))
    return "the backend could not be reached";
  if (chain == "transcription timed out") return "the transcription took too long";
  return chain;
}

}  // namespace

std::string failure_in_words(const base::Error& error) {
  return std::string(base::text::take_chars(in_words(error.chain()), kShownChars));
}

}  // namespace tv

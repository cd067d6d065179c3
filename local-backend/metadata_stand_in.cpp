/*
 * Answers a metadata request from the request's own text, without calling a model: a summary,
 * three titles or three chapters, each as a JSON object. The text after a known marker is split
 * into words once, and the titles and chapters are cut from the start, one third and two thirds of
 * those words. Length caps come from the caller's schema, with a fallback where it states none.
 * Other features yield nullopt.
 */
#include "metadata_stand_in.h"

#include <string_view>
#include <vector>

#include "base/unicode.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// The text the request works on: the transcript excerpt, or the summary a
// retry asks to shorten.
std::string source_text(const std::string& user) {
  // The first marker in this order that occurs wins, even if another stands further on; its last
  // occurrence is used.
  for (std::string_view marker : {"Transcript excerpt:\n\n", "Summary:\n", "nothing else.\n\n"}) {
    if (auto at = user.rfind(marker); at != std::string::npos)
      return std::string(base::text::trim(std::string_view(user).substr(at + marker.size())));
  }
  return std::string(base::text::trim(user));
}

std::size_t schema_number(const Json& schema, std::initializer_list<const char*> path,
                          std::size_t fallback) {
  const Json* at = &schema;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return fallback;
    at = &(*at)[key];
  }
  // A negative or non-numeric limit gives the fallback too.
  return at->is_number_unsigned() ? at->get<std::size_t>() : fallback;
}

std::string first_chars(std::string_view text, std::size_t n) {
  return std::string(base::text::trim(base::text::take_chars(text, n)));
}

std::string words_from(const std::vector<std::string_view>& words, std::size_t at,
                       std::size_t count) {
  std::string out;
  // Running past the end only shortens the result: of 10 words, 8 from index 6 gives the last
  // four.
  for (std::size_t i = at; i < words.size() && i < at + count; ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace

std::optional<Json> metadata_stand_in(const std::string& feature, const Json& schema,
                                      const std::string& user_text) {
  const std::string text = source_text(user_text);
  const auto words = base::text::split_white_space(text);
  // For 10 words the starts are 0, 3 and 6; for one word or none they are all 0, so the entries
  // repeat.
  const std::size_t thirds[] = {0, words.size() / 3, 2 * words.size() / 3};
  if (feature == "summary") {
    const std::size_t cap = schema_number(schema, {"properties", "summary", "maxLength"}, 350);
    return Json{{"summary", first_chars(text, cap)}};
  }
  if (feature == "title-alternatives") {
    const std::size_t cap =
        schema_number(schema, {"properties", "titles", "items", "maxLength"}, 70);
    Json titles = Json::array();
    for (std::size_t at : thirds) titles.push_back(first_chars(words_from(words, at, 8), cap));
    return Json{{"titles", titles}};
  }
  if (feature == "chapters") {
    Json chapters = Json::array();
    int k = 0;
    for (std::size_t at : thirds)
      chapters.push_back(
          {{"start_words", words_from(words, at, 6)}, {"title", "Chapter " + std::to_string(++k)}});
    return Json{{"chapters", chapters}};
  }
  return std::nullopt;
}

}  // namespace localbackend

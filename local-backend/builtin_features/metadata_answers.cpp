/*
 * Picks the working text out of the user's message, takes limits from the tool's schema and counts
 * from the prompt's wording, and hands them to the language library. The helpers look for exact
 * phrases of the prompts: if the wording changes there, they fall back to defaults without any
 * error. No state passes between calls; the static patterns are const once built.
 */
#include "builtin_features/metadata_answers.h"

#include <algorithm>
#include <regex>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "language/metadata_fields.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Fixed here, unlike the title and summary caps, which are read from the schema's maxLength.
constexpr std::size_t kChapterTitleChars = 70;

// The text the request works on: the transcript excerpt, or the summary a
// retry asks to shorten.
std::string source_text(const std::string& user) {
  // The markers are tried in this order, and the first one present wins even if another stands
  // later in the message. Of a repeated marker the last occurrence counts.
  for (std::string_view marker : {"Transcript excerpt:\n\n", "Summary:\n", "nothing else.\n\n"}) {
    if (auto at = user.rfind(marker); at != std::string::npos)
      return std::string(base::text::trim(std::string_view(user).substr(at + marker.size())));
  }
  return std::string(base::text::trim(user));
}

// Follows the keys down from the schema's root. A missing key, a step that isn't an object, or a
// value that is negative, fractional or not a number gives the fallback.
std::size_t schema_number(const Json& schema, std::initializer_list<const char*> path,
                          std::size_t fallback) {
  const Json* at = &schema;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return fallback;
    at = &(*at)[key];
  }
  return at->is_number_unsigned() ? at->get<std::size_t>() : fallback;
}

// The first number the pattern's group captures in the text, or `fallback`.
std::size_t asked_number(const std::string& text, const std::regex& pattern, std::size_t fallback,
                         int group = 1) {
  std::smatch m;
  if (!std::regex_search(text, m, pattern)) return fallback;
  const std::string digits = m[group].str();
  // More than four digits give the fallback, which keeps std::stoul from throwing on overflow:
  // "9999" is read, "12000" is not. The group has to capture at least one digit.
  return digits.size() <= 4 ? std::stoul(digits) : fallback;
}

// The titles a retry lists as accepted already ("- title" lines).
std::vector<std::string> accepted_titles(const std::string& user) {
  std::vector<std::string> out;
  constexpr std::string_view kHeading = "Already accepted (do not repeat these):\n";
  auto at = user.find(kHeading);
  if (at == std::string::npos) return out;
  std::string_view rest = std::string_view(user).substr(at + kHeading.size());
  while (rest.starts_with("- ")) {
    // A last line without a newline ends at the end of the text, and the min below keeps
    // remove_prefix within it. "- One\n- Two" gives "one" and "two", in lower case because titles
    // are compared without regard to case.
    const auto end = std::min(rest.find('\n'), rest.size());
    out.push_back(base::text::to_lower(base::text::trim(rest.substr(2, end - 2))));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return out;
}

Json title_alternatives(const Json& schema, const std::string& user, const std::string& text) {
  static const std::regex kExactly("exactly (\\d+) alternative titles");
  static const std::regex kProvide("Provide (\\d+) alternative title");
  const std::size_t cap = schema_number(schema, {"properties", "titles", "items", "maxLength"}, 70);
  // At least 1, since std::clamp below needs its upper bound to be no less than its lower one.
  const std::size_t most =
      std::max<std::size_t>(1, schema_number(schema, {"properties", "titles", "maxItems"}, 5));
  // The "Provide" wording wins over "exactly", and 3 is the default. "Provide 9" with maxItems 5
  // gives 5.
  const std::size_t wanted = std::clamp<std::size_t>(
      asked_number(user, kProvide, asked_number(user, kExactly, 3)), 1, most);
  const std::vector<std::string> accepted = accepted_titles(user);
  Json titles = Json::array();
  // Asks for as many extra titles as were accepted, since each of those may turn up again: 3
  // wanted with 2 accepted asks for 5. Fewer may remain if the text yields too few.
  for (auto& title : language::alternative_titles(text, cap, wanted + accepted.size())) {
    if (titles.size() == wanted) break;
    if (std::find(accepted.begin(), accepted.end(), base::text::to_lower(title)) == accepted.end())
      titles.push_back(std::move(title));
  }
  return Json{{"titles", std::move(titles)}};
}

Json chapters(const Json& schema, const std::string& user, const std::string& text) {
  static const std::regex kBetween("between (\\d+) and (\\d+) chapters");
  const std::size_t most = schema_number(schema, {"properties", "chapters", "maxItems"}, 20);
  // Capping low by most keeps the clamp's bounds in order. "between 4 and 30 chapters" with
  // maxItems 20 becomes 4 to 20, and "between 8 and 5" becomes 8 to 8.
  const std::size_t low = std::min(asked_number(user, kBetween, 3, 1), most);
  const std::size_t high = std::clamp<std::size_t>(asked_number(user, kBetween, 8, 2), low, most);
  Json list = Json::array();
  for (auto& c : language::chapters_of(text, low, high, kChapterTitleChars))
    list.push_back({{"start_words", std::move(c.start_words)}, {"title", std::move(c.title)}});
  return Json{{"chapters", std::move(list)}};
}

}  // namespace

std::optional<Json> metadata_answer(const std::string& feature, const Json& schema,
                                      const std::string& user_text) {
  const std::string text = source_text(user_text);
  if (feature == "summary") {
    const std::size_t cap = schema_number(schema, {"properties", "summary", "maxLength"}, 350);
    return Json{{"summary", language::summary_of(text, cap)}};
  }
  if (feature == "title-alternatives") return title_alternatives(schema, user_text, text);
  if (feature == "chapters") return chapters(schema, user_text, text);
  if (feature == "tags") {
    const std::size_t count = schema_number(schema, {"properties", "tags", "maxItems"}, 10);
    return Json{{"tags", language::tags_of(text, count)}};
  }
  return std::nullopt;
}

}  // namespace localbackend

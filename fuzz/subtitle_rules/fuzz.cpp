// The local backend's built-in subtitle rules and the offline translator's
// stream format, fed whatever a request's text may hold. Every rule only
// deletes words or keeps their count, re-wrapping keeps every word in order
// within the limits, and text going into the translator carries no NUL and
// no special character unescaped.

#include <cstdint>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "fuzz/support/fuzz_support.h"
#include "language/apertium_stream.h"
#include "language/filler_trim.h"
#include "language/language_detect.h"
#include "language/line_balance.h"
#include "language/punctuation_rules.h"

namespace {

using tv::fuzz::require;

bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t j = 0;
  for (const auto& w : whole)
    if (j < part.size() && part[j] == w) ++j;
  return j == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace lang = localbackend::language;
  const std::string_view text = tv::fuzz::text_of(data, size);
  std::vector<std::string> words;
  for (auto w : base::text::split_white_space(text)) words.emplace_back(w);

  const std::string language = lang::detect_language(text);
  require(is_subsequence(lang::trim_fillers(words, language), words), "trim only deletes");
  require(lang::punctuate(words, language).size() == words.size(), "punctuation keeps the count");

  const auto limits = lang::line_limits_from_prompt(text);
  std::vector<std::string> flat;
  for (const auto& line : lang::balance_lines(words, limits)) {
    require(!line.empty() && line.size() <= limits.max_words, "lines within the word limit");
    flat.insert(flat.end(), line.begin(), line.end());
  }
  require(flat == words, "re-wrapping keeps every word in order");

  const std::string stream = lang::to_stream(text);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    require(stream[i] != '\0', "no NUL reaches the translator");
    if (stream[i] == '\\') {
      ++i;
      continue;
    }
    require(std::string_view("[]^$/<>{}@*#~").find(stream[i]) == std::string_view::npos,
            "special characters are escaped or dropped");
  }
  lang::from_stream(text);
  for (const auto& stage : lang::parse_pipeline(text)) require(!stage.empty(), "no empty stage");
  return 0;
}

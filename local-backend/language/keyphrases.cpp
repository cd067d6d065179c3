#include "language/keyphrases.h"

#include <algorithm>
#include <map>

#include "language/stop_words.h"
#include "language/text_units.h"

namespace localbackend::language {

// The most frequent content words until the keyphrase extractor lands.
std::vector<Keyphrase> keyphrases(std::string_view text, std::string_view language,
                                  std::size_t count) {
  const WordSet& stops = stop_words(language);
  std::map<std::string, std::pair<int, std::string>> seen;
  for (const Token& t : tokenize(text))
    if (!stops.count(t.lower) && t.lower.size() > 2) {
      auto& entry = seen[t.lower];
      if (entry.first++ == 0) entry.second = t.text;
    }
  std::vector<Keyphrase> out;
  for (const auto& [lower, entry] : seen) out.push_back({entry.second, 1.0 / entry.first});
  std::stable_sort(out.begin(), out.end(),
                   [](const Keyphrase& a, const Keyphrase& b) { return a.score < b.score; });
  if (out.size() > count) out.resize(count);
  return out;
}

}  // namespace localbackend::language

#include "language/language_detect.h"

#include <vector>

#include "language/stop_words.h"
#include "language/text_units.h"

namespace localbackend::language {

std::string detect_language(std::string_view text, std::string_view fallback) {
  const auto& languages = languages_with_stop_words();
  std::vector<double> score(languages.size(), 0.0);
  std::vector<std::size_t> lists;
  for (const Token& t : tokenize(text)) {
    lists.clear();
    for (std::size_t i = 0; i < languages.size(); ++i)
      if (stop_words(languages[i]).contains(t.lower)) lists.push_back(i);
    for (std::size_t i : lists) score[i] += 1.0 / static_cast<double>(lists.size());
  }
  std::size_t best = languages.size();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (score[i] <= 0.0) continue;
    const bool better = best == languages.size() || score[i] > score[best] ||
                        (score[i] == score[best] && languages[i] == "en");
    if (better) best = i;
  }
  return best == languages.size() ? std::string(fallback) : languages[best];
}

}  // namespace localbackend::language

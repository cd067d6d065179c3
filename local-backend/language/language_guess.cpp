#include "language/language_guess.h"

#include "language/stop_words.h"

namespace localbackend::language {

std::string guess_language(const std::vector<Token>& tokens) {
  // A few hundred words tell; reading a whole transcript would add nothing.
  constexpr std::size_t kSample = 400;
  std::string best = "en";
  std::size_t best_hits = 0;
  for (const std::string& code : languages_with_stop_words()) {
    const WordSet& stops = stop_words(code);
    std::size_t hits = 0;
    for (std::size_t i = 0; i < tokens.size() && i < kSample; ++i)
      hits += stops.count(tokens[i].lower);
    // English wins ties: it is the recogniser's language.
    if (hits > best_hits || (hits == best_hits && code == "en" && hits > 0)) {
      best = code;
      best_hits = hits;
    }
  }
  return best;
}

}  // namespace localbackend::language

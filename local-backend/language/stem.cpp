/*
 * Rewrites one lower-case word by a fixed chain of suffix rules, each working on what the one
 * before left. Possessives and plurals go first so that the derivational table sees a bare ending,
 * then past and -ing forms, then a final "e". Nothing is looked up, so a key need not be a real
 * word.
 */
#include "language/stem.h"

#include <array>

namespace localbackend::language {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_vowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

bool has_vowel(std::string_view s) {
  for (char c : s)
    if (is_vowel(c)) return true;
  return false;
}

// "stopp" -> "stop" after "-ing"/"-ed" came off, but not "fall" or "buzz".
std::string undouble(std::string s) {
  const std::size_t n = s.size();
  if (n >= 2 && s[n - 1] == s[n - 2] && !is_vowel(s[n - 1]) && s[n - 1] != 'l' &&
      s[n - 1] != 's' && s[n - 1] != 'z')
    s.pop_back();
  return s;
}

}  // namespace

std::string light_stem(std::string_view lower) {
  std::string w(lower);
  if (w.size() <= 3) return w;
  // Possessives and plurals.
  if (ends_with(w, "'s") || ends_with(w, "\u2019s")) w.erase(w.size() - (w[w.size() - 2] == '\'' ? 2 : 4));
  // "studies" becomes "study", while four-letter "ties" falls through to the plain plural rule and
  // gives "tie".
  if (ends_with(w, "ies") && w.size() > 4) {
    w.replace(w.size() - 3, 3, "y");
  } else if (ends_with(w, "sses") || ends_with(w, "shes") || ends_with(w, "ches") ||
             ends_with(w, "xes")) {
    w.erase(w.size() - 2);
  } else if (ends_with(w, "s") && !ends_with(w, "ss") && !ends_with(w, "us") &&
             !ends_with(w, "is") && w.size() > 3) {
    w.pop_back();
  }
  // Derivations onto their base, longest first.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kEndings = {{
      {"ational", "ate"}, {"ization", "ize"}, {"fulness", "ful"}, {"iveness", "ive"},
      {"ation", "ate"}, {"ments", "ment"}, {"ingly", ""}, {"edly", ""}, {"ness", ""}, {"ly", ""}}};
  // The first match wins, so order matters: "organization" must meet "ization" before "ation" to
  // become "organize". The three-byte minimum leaves "nation" whole.
  for (const auto& [ending, base] : kEndings) {
    if (ends_with(w, ending) && w.size() - ending.size() >= 3) {
      w.replace(w.size() - ending.size(), ending.size(), base);
      break;
    }
  }
  // Past and progressive forms, when a vowel stays before them.
  for (std::string_view ending : {"ing", "ed"}) {
    // The vowel test keeps "string", since "str" has none; "y" counts, so "trying" gives "try".
    if (ends_with(w, ending) && w.size() - ending.size() >= 3 &&
        has_vowel(std::string_view(w).substr(0, w.size() - ending.size()))) {
      w.erase(w.size() - ending.size());
      w = undouble(std::move(w));
      break;
    }
  }
  // "pollinate", "pollinat(ing)" and "pollinat(ed)" share a key.
  if (ends_with(w, "e") && w.size() > 4) w.pop_back();
  return w;
}

}  // namespace localbackend::language

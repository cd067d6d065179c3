/*
 * Answers small questions about tokens and lower-case words, mostly by looking them up in word
 * lists chosen by language. The two flag functions return vectors parallel to the token list, and
 * the stop-word one starts from the filler flags and only adds to them. Word lookups use the
 * lower-cased form, while spacing is judged on the original text through the tokens' byte offsets.
 */
#include "language/word_roles.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode.h"
#include "language/stem.h"
#include "language/stop_words.h"

namespace localbackend::language {

std::string word_key(std::string_view lower, std::string_view language) {
  return language == "en" ? light_stem(lower) : std::string(lower);
}

std::vector<bool> filler_flags(const std::vector<Token>& tokens, std::string_view language) {
  const WordSet& fillers = filler_words(language);
  std::vector<bool> flags(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) flags[i] = fillers.count(tokens[i].lower) > 0;
  for (const std::string& phrase : filler_phrases(language)) {
    const auto words = base::text::split_white_space(phrase);
    if (words.empty()) continue;
    // The sum stays on the left because sizes are unsigned: subtracting a three-word phrase from
    // two tokens would wrap, whereas 0 + 3 <= 2 simply ends the loop. The start moves by one even
    // after a match, so overlapping occurrences are flagged too.
    for (std::size_t i = 0; i + words.size() <= tokens.size(); ++i) {
      bool match = true;
      for (std::size_t k = 0; k < words.size() && match; ++k)
        match = tokens[i + k].lower == words[k];
      if (!match) continue;
      for (std::size_t k = 0; k < words.size(); ++k) flags[i + k] = true;
    }
  }
  return flags;
}

std::vector<bool> function_word_flags(const std::vector<Token>& tokens, std::string_view language) {
  const WordSet& stops = stop_words(language);
  std::vector<bool> flags = filler_flags(tokens, language);
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (stops.count(tokens[i].lower)) flags[i] = true;
  return flags;
}

bool joined_by_space(std::string_view text, const Token& a, const Token& b) {
  // Tokens that touch, with a.end equal to b.begin, skip the loop and count as joined.
  for (std::size_t i = a.end; i < b.begin && i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
  return true;
}

bool leans_on_before(std::string_view lower, std::string_view language) {
  static const std::array<std::pair<std::string_view, std::vector<std::string_view>>, 4> kWords = {{
      {"en",
       {"it", "its", "they", "their", "them", "he", "his", "him", "she", "her", "this", "these",
        "those", "that", "then", "but", "and", "so", "also"}},
      {"fr",
       {"il", "elle", "ils", "elles", "son", "sa", "ses", "leur", "leurs", "ce", "cet", "cette",
        "ces", "cela", "\u00e7a", "puis", "mais", "et", "alors"}},
      {"de",
       {"er", "es", "sein", "seine", "seiner", "ihr", "ihre", "ihrer", "dies", "diese", "dieser",
        "dieses", "dann", "aber", "und", "also"}},
      {"es",
       {"\u00e9l", "ella", "ellos", "ellas", "su", "sus", "este", "esta", "estos", "estas", "eso",
        "esto", "entonces", "pero", "y"}},
  }};
  // The code must match exactly: "en-US" finds no list and gives false.
  for (const auto& [code, words] : kWords)
    if (code == language) return std::find(words.begin(), words.end(), lower) != words.end();
  return false;
}

bool is_number(const Token& token) {
  // Checks bytes, so "3.5" and digits outside ASCII fail.
  for (char c : token.text)
    if (c < '0' || c > '9') return false;
  return !token.text.empty();
}

}  // namespace localbackend::language

/*
 * Turns a search query into terms and tests texts against them. Parsing walks the lower-cased
 * query byte by byte, cutting out quoted phrases and splitting the stretches between them into
 * words. Matching lower-cases the text in the same way, so case does not count.
 */
#include "clips/search_terms.h"

#include "base/unicode.h"

namespace tv {

namespace {

// Byte length of a double quote (straight, U+201C or U+201D) at `i`, else 0.
std::size_t quote_at(std::string_view s, std::size_t i) {
  // The curly quotes take three bytes in UTF-8, hence the two lengths. Near the end of the string
  // substr returns fewer bytes and the comparison simply fails.
  if (s[i] == '"') return 1;
  if (s.substr(i, 3) == "\u201c" || s.substr(i, 3) == "\u201d") return 3;
  return 0;
}

// Splits wildcard words at their asterisks: "ab*c**d" gives the pieces "ab", "c" and "d", the
// empty one being dropped.
void add_words(std::string_view text, std::vector<SearchTerm>& out) {
  for (std::string_view word : base::text::split_white_space(text)) {
    if (word.find('*') == std::string_view::npos) {
      out.push_back({{std::string(word)}, false});
      continue;
    }
    SearchTerm term{{}, true};
    std::size_t start = 0;
    while (start <= word.size()) {
      std::size_t star = word.find('*', start);
      if (star == std::string_view::npos) star = word.size();
      if (star > start) term.pieces.emplace_back(word.substr(start, star - start));
      start = star + 1;
    }
    // A word of asterisks only asks for nothing.
    if (!term.pieces.empty()) out.push_back(std::move(term));
  }
}

}  // namespace

std::vector<SearchTerm> parse_search_terms(std::string_view query) {
  const std::string lower = base::text::to_lower(query);
  const std::string_view s = lower;
  std::vector<SearchTerm> terms;
  std::size_t plain_from = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t open = quote_at(s, i);
    if (open == 0) {
      ++i;
      continue;
    }
    std::size_t j = i + open;
    std::size_t close = 0;
    while (j < s.size() && (close = quote_at(s, j)) == 0) ++j;
    if (j >= s.size()) {
      // Never closed: the rest is plain words, without the stray quote.
      add_words(s.substr(plain_from, i - plain_from), terms);
      plain_from = i + open;
      break;
    }
    add_words(s.substr(plain_from, i - plain_from), terms);
    const std::string_view phrase = s.substr(i + open, j - i - open);
    // The phrase keeps its inner and outer spaces, and an asterisk in it is an ordinary character.
    if (!base::text::trim(phrase).empty()) terms.push_back({{std::string(phrase)}, false});
    i = j + close;
    plain_from = i;
  }
  add_words(s.substr(plain_from), terms);
  return terms;
}

bool terms_match(const std::vector<SearchTerm>& terms, std::string_view text) {
  if (terms.empty()) return true;
  const std::string lower = base::text::to_lower(text);
  for (const SearchTerm& term : terms) {
    std::size_t from = 0;
    for (const std::string& piece : term.pieces) {
      const std::size_t at = lower.find(piece, from);
      if (at == std::string::npos) return false;
      // The next piece must start after this one, so they cannot overlap: "ab*bc" matches "abbc"
      // but not "abc". Each new term searches from the start again, so the order of terms is free.
      from = at + piece.size();
    }
  }
  return true;
}

}  // namespace tv

#pragma once
// The library panes' search box: a query becomes lower-cased terms (words,
// quoted phrases, wildcard words) and a text matches when it holds them all.

#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct SearchTerm {
  // One piece for a word or a phrase; a wildcard word holds the non-empty
  // pieces between its asterisks, to be found in this order.
  std::vector<std::string> pieces;
  bool wildcard = false;

  bool operator==(const SearchTerm&) const = default;
};

// White space separates words; a straight or curly double quote opens a
// phrase that runs to the next such quote (an empty phrase gives nothing); a
// quote never closed leaves the rest as plain words.
std::vector<SearchTerm> parse_search_terms(std::string_view query);

// True when there are no terms or every term occurs in the lower-cased text.
bool terms_match(const std::vector<SearchTerm>& terms, std::string_view text);

}  // namespace tv

/*
 * Checks how a search query is split into terms and how the terms are matched against a text.
 * Parsing lowers the case, keeps quoted words together and cuts a term at its stars into pieces. A
 * text matches when every term is found in it, in any order.
 */
#include "clips/search_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

// A term without a star: one piece, and the wildcard flag off.
SearchTerm word(std::string w) {
  return {{std::move(w)}, false};
}

TEST(SearchTerms, Parsing) {
  struct Case {
    const char* query;
    std::vector<SearchTerm> want;
  };
  // An unclosed quote is dropped and its words count singly. Stars at the ends add no empty
  // pieces, and a term of stars alone disappears.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"Garden BEANS", {word("garden"), word("beans")}},
      {"a \"Green  Beans\" b", {word("a"), word("green  beans"), word("b")}},
      {"\u201cfresh bread\u201d", {word("fresh bread")}},
      {"x \"\" y", {word("x"), word("y")}},
      {"open \"never closed here", {word("open"), word("never"), word("closed"), word("here")}},
      {"gar*en", {{{"gar", "en"}, true}}},
      {"**b*", {{{"b"}, true}}},
      {"*** beans", {word("beans")}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_search_terms(c.query), c.want) << c.query;
}

TEST(SearchTerms, Matching) {
  struct Case {
    const char* query;
    const char* text;
    bool want;
  };
  // The pieces of a starred term must follow one another: "g*n*b" runs from "Garden" to "beans",
  // but "b*g" finds no g after the b.
  const Case cases[] = {
      {"", "anything", true},
      {"BEANS garden", "The Garden and the beans", true},
      {"beans carrots", "The Garden and the beans", false},
      {"\"the beans\"", "The Garden and the beans", true},
      {"\"beans the\"", "The Garden and the beans", false},
      {"g*n*b", "The Garden and the beans", true},
      {"b*g", "The Garden and the beans", false},
      {"\u00c9t\u00e9", "un \u00e9t\u00e9 chaud", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(terms_match(parse_search_terms(c.query), c.text), c.want) << c.query;
}

}  // namespace
}  // namespace tv

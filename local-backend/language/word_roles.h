#pragma once
// How the keyphrase, title and centrality features weigh each word: the key
// two forms of one word share, and which tokens carry no content (function
// words, and what a speaker says without meaning it).

#include <string>
#include <string_view>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {

// The comparison key of a lower-case word: light-stemmed in English, where
// "bees" and "bee" should count as one word, the word itself elsewhere.
std::string word_key(std::string_view lower, std::string_view language);

// One flag a token: a filler word ("um") or part of a filler phrase ("you
// know") where the phrase occurs.
std::vector<bool> filler_flags(const std::vector<Token>& tokens, std::string_view language);

// One flag a token: a stop word or a filler (filler_flags).
std::vector<bool> function_word_flags(const std::vector<Token>& tokens, std::string_view language);

// Only white space between two tokens: a phrase or a title never spans a
// comma, a dash or a bracket.
bool joined_by_space(std::string_view text, const Token& a, const Token& b);

// Whether a sentence starting with this lower-case word leans on the one
// before it ("His press…", "Then it…", "But they…"): a pronoun, a
// demonstrative or a joining word. Lists for en, fr, de and es; false
// elsewhere.
bool leans_on_before(std::string_view lower, std::string_view language);

// Whether the token is digits only ("2024"): never the end of a phrase.
bool is_number(const Token& token);

}  // namespace localbackend::language

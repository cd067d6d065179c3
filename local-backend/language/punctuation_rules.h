#pragma once
// Punctuation and capitals for raw recogniser text, by rule (no model): the
// pronoun "I" and its contractions, apostrophes in contractions that can be
// nothing else ("dont", "theyre"), capitals at sentence starts, a comma
// before "but" joining two clauses, and a closing mark (a question mark
// after a question word or auxiliary opens the sentence) when the text has
// none. Each word stays one token: marks attach to words, never stand alone,
// so the result has exactly as many tokens as the input.

#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

// `language` is a two-letter code; the English rules apply to "en" only.
std::vector<std::string> punctuate(const std::vector<std::string>& words,
                                   std::string_view language);

}  // namespace localbackend::language

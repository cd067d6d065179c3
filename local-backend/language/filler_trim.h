#pragma once
// Speech clean-up that only deletes words: hesitation sounds ("um", "euh"),
// filler phrases set off by commas (", you know,"), cut-off words restarted
// ("wh- what"), and a word or run of up to four words said twice in a row
// ("I I think", "the the", "we were we were going"), keeping the last copy.
// Words are kept exactly as given, in order, so the result is always a
// subsequence of the input.

#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

// The words kept; `language` is a two-letter code choosing the hesitation
// list and the filler phrases.
std::vector<std::string> trim_fillers(const std::vector<std::string>& words,
                                      std::string_view language);

// Sounds that are never words, per language.
bool is_hesitation(std::string_view lower_word, std::string_view language);

}  // namespace localbackend::language

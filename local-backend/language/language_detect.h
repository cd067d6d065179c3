#pragma once
// Which language a short text is in, from its function words: each word found
// in a language's stop-word list counts for that language, a word shared by
// several lists counting for each of them in part, so the words only one
// language has decide between close ones (Spanish, Galician, Portuguese), and
// letters only one of them writes (ñ, ç, ß) count as such a word each.

#include <string>
#include <string_view>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {

// A two-letter code from languages_with_stop_words(); `fallback` when no
// word of the text is in any list. Ties go to the language heard more often
// (English, Spanish, French, German, ...).
std::string detect_language(std::string_view text, std::string_view fallback = "en");
// The same for a text already tokenized; only its first few hundred words
// are read, which tell as much as a whole transcript.
std::string detect_language(std::string_view text, const std::vector<Token>& tokens,
                            std::string_view fallback = "en");

}  // namespace localbackend::language

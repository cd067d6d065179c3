#pragma once
// How the built-in features write what they give back: a title's casing, a
// sentence taken from a transcript, a text cut to a length.

#include <string>
#include <string_view>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {

// The text with its first letter in upper case.
std::string upper_first(std::string_view text);

// English title case: each word capitalised but short function words inside
// ("of", "the", "and"); a word already holding a capital ("iPhone", "NASA")
// is kept as written.
std::vector<std::string> title_cased(std::vector<std::string> words);

// A stretch of transcript as a written sentence: white space runs made one
// space, the first letter capitalised, a full stop added when it ends
// without a sentence mark.
std::string as_sentence(std::string_view raw);

// The unit's text with the tokens flagged as fillers left out, with the
// comma that set each one off ("So, um, the bees" -> "So, the bees").
std::string without_fillers(std::string_view text, const std::vector<Token>& tokens,
                            const Unit& unit, const std::vector<bool>& filler);

// At most `max_chars` characters: whole when it fits, else cut after a whole
// word with "…" (a single over-long word is cut inside).
std::string cut_at_word(std::string_view text, std::size_t max_chars);

}  // namespace localbackend::language

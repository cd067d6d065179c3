#pragma once
// Which language a text is in, read from how many of its words are function
// words of each language with a list: enough to pick a stop-word list and a
// casing style for the languages involved.

#include <string>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {

// A two-letter code; English when no list matches any word.
std::string guess_language(const std::vector<Token>& tokens);

}  // namespace localbackend::language

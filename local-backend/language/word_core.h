#pragma once
// How the subtitle rules compare words: letters, digits and apostrophes,
// lower-cased, so "The," and "the" are the same word.

#include <string>
#include <string_view>

namespace localbackend::language {

std::string word_core(std::string_view word);

}  // namespace localbackend::language

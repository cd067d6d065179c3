/*
 * Filters a word by character rather than byte, then lowers the result; punctuation alone yields
 * an empty string.
 */
#include "language/word_core.h"

#include "base/unicode.h"

namespace localbackend::language {

std::string word_core(std::string_view word) {
  std::string out;
  for (char32_t c : base::text::decode(word))
    if (base::text::is_alphanumeric(c) || c == U'\'') out += base::text::encode(c);
  return base::text::to_lower(out);
}

}  // namespace localbackend::language

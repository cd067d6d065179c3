#pragma once
// Subtitle lines of even length. Words are kept as given, in order; a word
// ending in a clause mark (, . ? ! ; :) always ends its line. Between those
// marks the breaks are chosen for the least raggedness (the sum of each
// line's squared shortfall from the limit, so lines come out full and alike)
// with penalties steering them: a line should not end on an article,
// preposition or conjunction, a break before a conjunction or preposition
// costs nothing extra, and a clause of two words or more never ends in a
// line of one when that can be avoided.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

struct LineLimits {
  std::size_t max_words = 5;
  std::size_t max_chars = 42;  // a longer single word still gets a line
};

std::vector<std::vector<std::string>> balance_lines(const std::vector<std::string>& words,
                                                    const LineLimits& limits);

// The limits a re-wrap prompt states ("NO MORE THAN 5 words per line", "at
// most 32 characters"), the defaults for what it leaves out.
LineLimits line_limits_from_prompt(std::string_view prompt);

}  // namespace localbackend::language

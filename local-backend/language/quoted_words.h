#pragma once
// Words as the program looks a quote up among them: the text cut at white
// space, each word compared by its letters and digits in lower case, a quote
// found word by word with each next word among the ten after the last one
// found. The built-in features quote passages and chapter starts so that
// the program finds them where they begin.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

struct QuotedWord {
  std::string_view text;
  std::size_t begin = 0;  // byte offset in the text
  std::string key;        // letters and digits, lower case: how the program compares words
};

std::vector<QuotedWord> quoted_words(std::string_view text);

// Whether the quote (indices of its words) is found whole starting at `s`.
bool found_whole_at(const std::vector<QuotedWord>& words, const std::vector<std::size_t>& quote,
                    std::size_t s);

// Whether it is found whole starting anywhere in [from, until): the program,
// which takes the earliest such place, would put it there.
bool found_before(const std::vector<QuotedWord>& words, const std::vector<std::size_t>& quote,
                  std::size_t from, std::size_t until);

// Words [from, to] joined by single spaces.
std::string quote_text(const std::vector<QuotedWord>& words, std::size_t from, std::size_t to);

}  // namespace localbackend::language

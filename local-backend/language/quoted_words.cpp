/*
 * Splits a text into words with a comparison key each, then searches by key alone. A quote is a
 * list of indices into the same vector, and its display text is rebuilt from the untouched views.
 */
#include "language/quoted_words.h"

#include <algorithm>

#include "base/unicode.h"

namespace localbackend::language {

std::vector<QuotedWord> quoted_words(std::string_view text) {
  std::vector<QuotedWord> out;
  for (std::string_view piece : base::text::split_white_space(text)) {
    QuotedWord w;
    w.text = piece;
    // The pieces must be views into `text` itself for this subtraction to hold, so the text must
    // outlive the result.
    w.begin = static_cast<std::size_t>(piece.data() - text.data());
    std::string key;
    for (char32_t c : base::text::decode(piece))
      if (base::text::is_alphanumeric(c)) key += base::text::encode(c);
    w.key = base::text::to_lower(key);
    out.push_back(std::move(w));
  }
  return out;
}

bool found_whole_at(const std::vector<QuotedWord>& words, const std::vector<std::size_t>& quote, std::size_t s) {
  if (words[s].key != words[quote[0]].key) return false;
  std::size_t cursor = s + 1;
  for (std::size_t k = 1; k < quote.size(); ++k) {
    if (cursor >= words.size()) return false;
    const std::size_t end = std::min(cursor + 10, words.size());
    std::size_t hit = cursor;
    while (hit < end && words[hit].key != words[quote[k]].key) ++hit;
    if (hit == end) return false;
    // The first match is taken with no going back: after a hit at 4, the next word is sought at 5
    // to 14.
    cursor = hit + 1;
  }
  return true;
}

bool found_before(const std::vector<QuotedWord>& words, const std::vector<std::size_t>& quote, std::size_t from,
                  std::size_t until) {
  for (std::size_t s = from; s < until; ++s)
    if (found_whole_at(words, quote, s)) return true;
  return false;
}

std::string quote_text(const std::vector<QuotedWord>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i <= to; ++i) {
    if (i > from) out += ' ';
    out += words[i].text;
  }
  return out;
}

}  // namespace localbackend::language

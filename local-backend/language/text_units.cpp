/*
 * Cuts UTF-8 text into word tokens and groups these into units, the pieces that later stages
 * compare. Tokens carry byte offsets into the original text, and the sentence rules go back to
 * that text at each token's end to look for marks, so both must come from the same string. Text
 * with enough marks is split into sentences, other text into runs of a fixed number of words.
 */
#include "language/text_units.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"

namespace localbackend::language {
namespace {

// One scalar value and its byte length; invalid bytes read as U+FFFD of
// length one, so a hostile text still advances.
struct Scalar {
  char32_t value;
  std::size_t length;
};

Scalar scalar_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  // The lead byte gives the length; a stray continuation byte gives 0 and a sequence cut off by
  // the end of the text is rejected before it is read.
  std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > s.size()) return {0xFFFD, 1};
  // The shift leaves the lead byte's payload bits: for "é", bytes C3 A9, the mask is 0x1F, and 3
  // shifted by six plus 0x29 gives 0xE9.
  char32_t value = b0 & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, length};
}

bool joins_word(char32_t c) {
  return c == U'\'' || c == U'\u2019' || c == U'-' || c == U'\u2010';
}

bool is_sentence_mark(char32_t c) {
  return c == U'.' || c == U'?' || c == U'!' || c == U'\u2026' || c == U'\u3002' ||
         c == U'\uFF1F' || c == U'\uFF01';
}

bool is_closing(char32_t c) {
  return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == U'\u201D' || c == U'\u2019' ||
         c == U'\u00BB';
}

// Abbreviations whose full stop does not end a sentence (lower-case, no dot).
bool is_abbreviation(std::string_view lower) {
  static constexpr std::array<std::string_view, 14> kKnown = {
      "mr", "mrs", "ms", "dr", "prof", "st", "vs", "etc", "e.g", "i.e", "no", "sr", "jr", "approx"};
  return std::find(kKnown.begin(), kKnown.end(), lower) != kKnown.end();
}

// Where the sentence that `token` may end stops: past its marks and closing
// quotes, or npos when no sentence ends after it.
std::size_t sentence_end_after(std::string_view text, const Token& token) {
  std::size_t i = token.end;
  bool marked = false;
  while (i < text.size()) {
    Scalar c = scalar_at(text, i);
    if (is_sentence_mark(c.value)) {
      // Closing quotes and brackets count only once a mark was seen, so in (left.") the quote
      // belongs to the sentence.
      marked = true;
    } else if (!(marked && is_closing(c.value))) {
      break;
    }
    i += c.length;
  }
  if (!marked) return std::string_view::npos;
  if (i < text.size() && !base::text::is_white_space(scalar_at(text, i).value))
    return std::string_view::npos;  // "3.5", "a.m." inside a word run
  return i;
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    Scalar c = scalar_at(text, i);
    if (!base::text::is_alphanumeric(c.value)) {
      i += c.length;
      continue;
    }
    const std::size_t begin = i;
    std::size_t end = i;
    while (end < text.size()) {
      Scalar d = scalar_at(text, end);
      if (base::text::is_alphanumeric(d.value)) {
        end += d.length;
        continue;
      }
      // An apostrophe or hyphen stays only between two word characters.
      if (joins_word(d.value) && end + d.length < text.size() &&
          base::text::is_alphanumeric(scalar_at(text, end + d.length).value)) {
        end += d.length;
        continue;
      }
      break;
    }
    Token token;
    token.text = std::string(text.substr(begin, end - begin));
    token.lower = base::text::to_lower(token.text);
    token.begin = begin;
    token.end = end;
    // A word counts as capitalised when lower-casing changes the bytes of its first character, so
    // a leading digit never does.
    token.capitalised = token.lower.compare(0, std::min(token.lower.size(), c.length),
                                            token.text, 0, c.length) != 0;
    tokens.push_back(std::move(token));
    i = end;
  }
  return tokens;
}

bool has_sentence_marks(std::string_view text, const std::vector<Token>& tokens) {
  if (tokens.empty()) return false;
  std::size_t ends = 0;
  for (const Token& t : tokens)
    if (sentence_end_after(text, t) != std::string_view::npos) ++ends;
  // Marks after abbreviations count here too. The division drops the remainder: 121 words with 2
  // ends pass as 60, 122 do not.
  return ends > 0 && tokens.size() / ends <= 60;
}

std::vector<Unit> sentences(std::string_view text, const std::vector<Token>& tokens) {
  std::vector<Unit> units;
  std::size_t first = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const std::size_t end = sentence_end_after(text, tokens[t]);
    if (end == std::string_view::npos) continue;
    const Token& token = tokens[t];
    const bool single_capital = token.text.size() == 1 && token.capitalised;
    const bool abbreviation = text.substr(token.end, 1) == "." && is_abbreviation(token.lower);
    // An initial or abbreviation does not split, as in "J. Smith" or "Dr. Who", unless it is the
    // last token, where the text ends anyway.
    if ((single_capital || abbreviation) && t + 1 < tokens.size()) continue;
    units.push_back({first, t + 1, tokens[first].begin, end});
    first = t + 1;
  }
  // Words after the last mark form a final unit, so every token belongs to exactly one.
  if (first < tokens.size())
    units.push_back({first, tokens.size(), tokens[first].begin, tokens.back().end});
  return units;
}

std::vector<Unit> pseudo_sentences(const std::vector<Token>& tokens, std::size_t size) {
  std::vector<Unit> units;
  // A size of zero would never advance the loop.
  if (size == 0) size = 1;
  for (std::size_t first = 0; first < tokens.size(); first += size) {
    std::size_t last = std::min(tokens.size(), first + size);
    // A short remainder joins the unit before it: 47 tokens at size 20 give [0, 20) and [20, 47),
    // while 50 leave a third unit of 10.
    if (tokens.size() - last < size / 2) last = tokens.size();
    units.push_back({first, last, tokens[first].begin, tokens[last - 1].end});
    // After such a merge the next step would start at 40, inside the last unit, and emit its tail
    // twice.
    if (last == tokens.size()) break;
  }
  return units;
}

std::vector<Unit> units_of(std::string_view text, const std::vector<Token>& tokens) {
  return has_sentence_marks(text, tokens) ? sentences(text, tokens) : pseudo_sentences(tokens);
}

}  // namespace localbackend::language

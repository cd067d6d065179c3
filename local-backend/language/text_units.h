#pragma once
// The pieces every built-in language feature reads a transcript as: word
// tokens with their byte places in the text, and the units a text is cut
// into (sentences where it has sentence marks, otherwise runs of words of
// about the length of a spoken sentence, for speech written down without
// marks).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

struct Token {
  std::string text;   // as written, without the punctuation around it
  std::string lower;  // lower-cased `text`
  std::size_t begin = 0;  // byte offsets of `text` in the source
  std::size_t end = 0;
  bool capitalised = false;  // starts with an upper-case letter
};

// Words: runs of letters and digits, keeping an apostrophe or hyphen between
// two of them ("don't", "well-known"). Everything else separates words.
std::vector<Token> tokenize(std::string_view text);

// A run of tokens [first, last) and the bytes it covers in the source,
// including the sentence mark that ends it.
struct Unit {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Whether the text marks sentence ends (., ?, ! or their full-width forms)
// often enough to be cut at them: at least one every 60 words.
bool has_sentence_marks(std::string_view text, const std::vector<Token>& tokens);

// Sentences: a unit ends at a token followed by ".", "?", "!" (or "…",
// "。", "？", "！") and white space or the end. A full stop after a single
// capital ("J. Smith") or a known abbreviation does not end one.
std::vector<Unit> sentences(std::string_view text, const std::vector<Token>& tokens);

// Runs of `size` tokens; the last run takes the remainder when that would be
// shorter than half a run.
std::vector<Unit> pseudo_sentences(const std::vector<Token>& tokens, std::size_t size = 20);

// Sentences when the text has marks, pseudo-sentences otherwise.
std::vector<Unit> units_of(std::string_view text, const std::vector<Token>& tokens);

}  // namespace localbackend::language

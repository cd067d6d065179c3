#pragma once
// What the titles bench checks of a title against the text it came from:
// whether each part (the halves of "first: second") is a whole sentence of
// the text or lies inside one of its marked noun phrases without a function
// word at either end, and which subject of a multi-subject text it was
// drawn from.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "language/text_units.h"
#include "language/word_roles.h"

namespace tv::bench::titles {

namespace lang = localbackend::language;

// A text read from its marked form: the brackets gone, each noun phrase
// kept as a range of tokens, each subject as the token where it starts.
struct MarkedText {
  std::string text;
  std::vector<lang::Token> tokens;
  std::vector<bool> function;
  std::vector<lang::Unit> sentences;
  std::vector<std::pair<std::size_t, std::size_t>> phrases;  // tokens [first, last)
  std::vector<std::size_t> subject_starts;                   // ascending token indexes
  std::vector<std::size_t> subject_ids;                      // which subject each is
};

// Subjects joined in order, each after `separator` but the first.
inline MarkedText marked_text(const std::vector<std::string_view>& subjects,
                              const std::vector<std::size_t>& ids, std::string_view separator) {
  MarkedText m;
  std::vector<std::pair<std::size_t, std::size_t>> bytes;
  std::vector<std::size_t> subject_bytes;
  for (std::string_view subject : subjects) {
    if (!m.text.empty()) m.text += separator;
    subject_bytes.push_back(m.text.size());
    for (char c : subject) {
      if (c == '[') {
        bytes.push_back({m.text.size(), m.text.size()});
      } else if (c == ']') {
        bytes.back().second = m.text.size();
      } else {
        m.text += c;
      }
    }
  }
  m.tokens = lang::tokenize(m.text);
  m.function = lang::function_word_flags(m.tokens, "en");
  m.sentences = lang::sentences(m.text, m.tokens);
  auto token_at = [&](std::size_t byte) {
    std::size_t i = 0;
    while (i < m.tokens.size() && m.tokens[i].begin < byte) ++i;
    return i;
  };
  for (const auto& [begin, end] : bytes) m.phrases.push_back({token_at(begin), token_at(end)});
  for (std::size_t b : subject_bytes) m.subject_starts.push_back(token_at(b));
  m.subject_ids = ids;
  return m;
}

inline std::vector<std::string> lower_words(std::string_view part) {
  std::vector<std::string> out;
  for (const auto& t : lang::tokenize(part)) out.push_back(t.lower);
  return out;
}

// The parts of a title: "first: second" has two.
inline std::vector<std::string> parts_of(std::string_view title) {
  std::vector<std::string> out;
  const auto colon = title.find(": ");
  if (colon == std::string_view::npos) return {std::string(title)};
  out.emplace_back(title.substr(0, colon));
  out.emplace_back(title.substr(colon + 2));
  return out;
}

// Token indexes where the part's words occur in a row.
inline std::vector<std::size_t> occurrences(const MarkedText& m,
                                            const std::vector<std::string>& words) {
  std::vector<std::size_t> out;
  if (words.empty()) return out;
  for (std::size_t i = 0; i + words.size() <= m.tokens.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < words.size() && match; ++k)
      match = m.tokens[i + k].lower == words[k];
    if (match) out.push_back(i);
  }
  return out;
}

// A whole sentence, or a run inside one noun phrase neither starting nor
// ending on a function word: never a run starting or ending inside a
// phrase.
inline bool part_is_whole(const MarkedText& m, const std::string& part) {
  const auto words = lower_words(part);
  for (std::size_t at : occurrences(m, words)) {
    const std::size_t end = at + words.size();
    for (const auto& s : m.sentences)
      if (s.first == at && s.last == end) return true;
    if (m.function[at] || m.function[end - 1]) continue;
    for (const auto& [first, last] : m.phrases)
      if (first <= at && end <= last) return true;
  }
  return false;
}

inline bool title_is_whole(const MarkedText& m, std::string_view title) {
  for (const auto& part : parts_of(title))
    if (!part_is_whole(m, part)) return false;
  return true;
}

// The subject a part of a title is first found in, or SIZE_MAX.
inline std::size_t subject_of_part(const MarkedText& m, const std::string& part) {
  const auto found = occurrences(m, lower_words(part));
  if (found.empty()) return SIZE_MAX;
  std::size_t s = 0;
  while (s + 1 < m.subject_starts.size() && m.subject_starts[s + 1] <= found.front()) ++s;
  return m.subject_ids[s];
}

// The subject the title's first part is first found in, or SIZE_MAX.
inline std::size_t subject_of(const MarkedText& m, std::string_view title) {
  return subject_of_part(m, parts_of(title).front());
}

// Whether some part of the title is found in a subject other than the
// text's first, beside the first subject or instead of it.
inline bool names_a_later_subject(const MarkedText& m, std::string_view title) {
  for (const auto& part : parts_of(title)) {
    const std::size_t s = subject_of_part(m, part);
    if (s != SIZE_MAX && s != m.subject_ids.front()) return true;
  }
  return false;
}

}  // namespace tv::bench::titles

/*
 * Splits words into subtitle lines in two stages. balance_lines cuts the word list into clauses at
 * punctuation, and wrap_clause then picks the cheapest set of breaks within each clause by dynamic
 * programming, working from the last word back to the first. The word lists steer that choice by
 * adding to the cost of a break. line_limits_from_prompt reads the limits for this out of free
 * text.
 */
#include "language/line_balance.h"

#include <limits>
#include <regex>
#include <unordered_set>

#include "base/unicode.h"
#include "language/word_core.h"

namespace localbackend::language {
namespace {

// Words that lean on what follows them: a line should not end on one.
const std::unordered_set<std::string>& leaning_words() {
  // Looked up by what word_core returns, so entries must be in that form. Several words are also
  // in opening_words: breaking after "and" is dear, breaking before it is free.
  static const std::unordered_set<std::string> words = {
      // English
      "a", "an", "the", "and", "or", "but", "nor", "of", "to", "in", "on", "at", "by", "for",
      "with", "from", "into", "onto", "about", "over", "under", "after", "before", "than", "as",
      "if", "because", "while", "my", "your", "his", "her", "our", "their", "its", "very", "this",
      "these", "those",
      // Spanish, Catalan, Galician, Portuguese, Italian
      "el", "la", "los", "las", "un", "una", "unos", "unas", "y", "o", "pero", "de", "del", "al",
      "en", "con", "por", "para", "su", "sus", "mi", "mis", "els", "amb", "i", "da", "do", "dos",
      "das", "e", "il", "lo", "gli", "le", "di", "per",
      // French
      "les", "une", "des", "et", "ou", "mais", "du", "au", "aux", "dans", "avec", "pour", "sur",
      // German
      "der", "die", "das", "ein", "eine", "und", "oder", "aber", "von", "zu", "mit", "für", "auf",
      "im", "am"};
  return words;
}

// Conjunctions and prepositions: a line may well start with one.
const std::unordered_set<std::string>& opening_words() {
  static const std::unordered_set<std::string> words = {
      "and", "or", "but", "so", "because", "although", "though", "while", "when", "where",
      "which", "who", "that", "if", "than", "of", "to", "in", "on", "at", "by", "for", "with",
      "from", "into", "about", "after", "before", "as", "until", "since", "without", "y", "o",
      "pero", "porque", "que", "de", "a", "en", "con", "por", "para", "cuando", "donde", "et",
      "ou", "mais", "parce", "dans", "avec", "pour", "quand", "und", "oder", "aber", "weil",
      "dass", "von", "zu", "mit", "für", "wenn"};
  return words;
}

bool ends_clause(std::string_view word) {
  // Peels closing quotes and brackets off the end so that the mark inside them is seen: done.")
  // becomes done. and ends a clause. It goes byte by byte, so a multi-byte quote takes several
  // rounds.
  while (!word.empty() && std::string_view("\"')]»”’").find(word.back()) != std::string_view::npos)
    word.remove_suffix(1);
  // Three bytes in UTF-8, so the single-byte test below can't find it.
  if (word.ends_with("…")) return true;
  return !word.empty() && std::string_view(",.?!;:").find(word.back()) != std::string_view::npos;
}

constexpr double kLeaningEnd = 400;   // "the | house"
constexpr double kPlainBreak = 60;    // "big | house"
constexpr double kOneWordLast = 1e4;  // "... | house."
constexpr double kInfinite = std::numeric_limits<double>::infinity();

// Breaks for words [from, to) of one clause, appended to `lines`.
void wrap_clause(const std::vector<std::string>& words, std::size_t from, std::size_t to,
                 const LineLimits& limits, std::vector<std::vector<std::string>>& lines) {
  const std::size_t n = to - from;
  std::vector<std::size_t> chars(n);
  for (std::size_t i = 0; i < n; ++i) chars[i] = base::text::count_chars(words[from + i]);
  // best[i]: the least cost of words [i, n); next[i]: where i's line ends.
  std::vector<double> best(n + 1, kInfinite);
  std::vector<std::size_t> next(n + 1, n);
  best[n] = 0;
  const auto limit = static_cast<double>(limits.max_chars);
  // Going backwards means best[j] is already final for each j > i. For a limit of 42, a
  // 20-character line costs 22² = 484, or 884 if it ends on "the" before the clause is over.
  for (std::size_t i = n; i-- > 0;) {
    std::size_t length = 0;
    // At least one word is tried even if max_words is 0, so next[i] is always past i and the loop
    // that emits the lines moves forward.
    for (std::size_t j = i + 1; j <= n && j - i <= std::max<std::size_t>(1, limits.max_words); ++j) {
      length += chars[j - 1] + (j - 1 > i ? 1 : 0);
      // Length only grows with j, so no longer line can fit either. A single word over the limit
      // is let through, with no shortfall charged.
      if (length > limits.max_chars && j - i > 1) break;
      const double shortfall = length > limits.max_chars ? 0 : limit - static_cast<double>(length);
      double cost = shortfall * shortfall;
      if (j < n) {
        // The leaning test comes first: "because | of" pays the full penalty although "of" may
        // open a line.
        if (leaning_words().contains(word_core(words[from + j - 1])))
          cost += kLeaningEnd;
        else if (!opening_words().contains(word_core(words[from + j])))
          cost += kPlainBreak;
      } else if (j - i == 1 && n > 1) {
        // A clause that is one word long has no other way to be set, so it isn't charged.
        cost += kOneWordLast;
      }
      // Strictly less, so on equal cost the shorter line, tried first, stays.
      if (cost + best[j] < best[i]) {
        best[i] = cost + best[j];
        next[i] = j;
      }
    }
  }
  for (std::size_t i = 0; i < n; i = next[i])
    lines.emplace_back(words.begin() + static_cast<std::ptrdiff_t>(from + i),
                       words.begin() + static_cast<std::ptrdiff_t>(from + next[i]));
}

}  // namespace

std::vector<std::vector<std::string>> balance_lines(const std::vector<std::string>& words,
                                                    const LineLimits& limits) {
  std::vector<std::vector<std::string>> lines;
  std::size_t start = 0;
  // The last word closes a clause even without a mark, so no words are left over. "Yes, we can" is
  // wrapped as "Yes," and "we can", each on its own.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (ends_clause(words[i]) || i + 1 == words.size()) {
      wrap_clause(words, start, i + 1, limits, lines);
      start = i + 1;
    }
  return lines;
}

LineLimits line_limits_from_prompt(std::string_view prompt) {
  LineLimits limits;
  // The match results point into the searched string, so it needs a named copy that outlives them.
  const std::string text(prompt);
  std::smatch m;
  static const std::regex kWords("(?:no more than|at most|up to|maximum of) (\\d{1,3}) words",
                                 std::regex::icase);
  static const std::regex kChars("(\\d{1,3}) characters", std::regex::icase);
  // Three digits at most keep std::stoul within range, and a stated 0 is raised to 1.
  if (std::regex_search(text, m, kWords)) limits.max_words = std::max(1UL, std::stoul(m[1].str()));
  if (std::regex_search(text, m, kChars)) limits.max_chars = std::max(1UL, std::stoul(m[1].str()));
  return limits;
}

}  // namespace localbackend::language

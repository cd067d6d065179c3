#include "language/titles.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "language/keyphrases.h"
#include "language/language_detect.h"
#include "language/word_roles.h"
#include "language/written_text.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kPhrases = 8;
// Two phrases side by side read less well than the same two inside a
// stretch of the speaker's own words.
constexpr double kJoinedFactor = 0.6;
// A title of about five words reads best: each word up to five adds a
// little, each past six must earn its place with a phrase, and so must each
// function word.
constexpr std::size_t kAimWords = 5;
constexpr std::size_t kEasyWords = 6;
constexpr double kPerAimedWord = 0.03;
constexpr double kPerExtraWord = 0.05;
constexpr double kPerFunctionWord = 0.03;

struct Occurrence {
  std::size_t first = 0, last = 0;  // tokens [first, last)
  std::size_t unit = 0;
  std::size_t rank = 0;
};

struct Draft {
  std::vector<std::string> words;
  std::set<std::string> keys;
  double score = 0;
  std::size_t at = 0;    // first token, for ties
  bool repeats = false;  // says a content word twice
};

// What a title is made from, read once from the text.
struct Reading {
  std::string_view text;
  std::string language;
  std::vector<Token> tokens;
  std::vector<Unit> units;
  std::vector<std::size_t> unit_of;
  std::vector<std::string> keys;
  std::vector<bool> function, filler;
  std::vector<Keyphrase> phrases;
};

Reading read(std::string_view text, std::string_view language) {
  Reading r;
  r.text = text;
  r.tokens = tokenize(text);
  r.language = language.empty() ? detect_language(text, r.tokens) : std::string(language);
  r.units = units_of(text, r.tokens);
  r.unit_of.assign(r.tokens.size(), 0);
  for (std::size_t u = 0; u < r.units.size(); ++u)
    for (std::size_t i = r.units[u].first; i < r.units[u].last; ++i) r.unit_of[i] = u;
  for (const Token& t : r.tokens) r.keys.push_back(word_key(t.lower, r.language));
  r.function = function_word_flags(r.tokens, r.language);
  r.filler = filler_flags(r.tokens, r.language);
  r.phrases = keyphrases(text, r.tokens, r.units, r.language, kPhrases);
  return r;
}

std::vector<Occurrence> occurrences(const Reading& r) {
  std::vector<Occurrence> out;
  for (std::size_t rank = 0; rank < r.phrases.size(); ++rank) {
    const auto& keys = r.phrases[rank].keys;
    for (std::size_t i = 0; i + keys.size() <= r.tokens.size(); ++i) {
      bool match = true;
      for (std::size_t k = 0; k < keys.size() && match; ++k)
        match = r.keys[i + k] == keys[k] && r.unit_of[i + k] == r.unit_of[i];
      if (match) out.push_back({i, i + keys.size(), r.unit_of[i], rank});
    }
  }
  std::sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) {
    return a.first != b.first ? a.first < b.first : a.last > b.last;
  });
  return out;
}

// What holding a phrase is worth: less down the ranking, and little for a
// phrase whose words are said once (a word met in passing).
double weight(const Reading& r, std::size_t rank) {
  return (r.phrases[rank].recurs ? 1.0 : 0.25) / (1.0 + static_cast<double>(rank));
}

// The words of tokens [first, last) as a title says them: fillers and a word
// said twice in a row left out.
Draft draft_of(const Reading& r, std::size_t first, std::size_t last) {
  Draft d;
  d.at = first;
  for (std::size_t i = first; i < last; ++i) {
    if (r.filler[i]) continue;
    if (i > first && r.tokens[i].lower == r.tokens[i - 1].lower) continue;
    d.words.push_back(r.tokens[i].text);
    if (!r.function[i] && !d.keys.insert(r.keys[i]).second) d.repeats = true;
  }
  return d;
}

// Stretches of one unit from the start of one phrase to the end of another,
// joined by white space only, scored by the phrases they hold.
void add_stretches(const Reading& r, const std::vector<Occurrence>& occ, const TitleShape& shape,
                   std::vector<Draft>& out) {
  for (std::size_t a = 0; a < occ.size(); ++a) {
    std::size_t end = occ[a].last;
    for (std::size_t b = a; b < occ.size() && occ[b].unit == occ[a].unit; ++b) {
      end = std::max(end, occ[b].last);
      if (end - occ[a].first > shape.max_words * 2) break;
      bool joined = true;
      for (std::size_t i = occ[a].first; i + 1 < end && joined; ++i)
        joined = joined_by_space(r.text, r.tokens[i], r.tokens[i + 1]);
      if (!joined) break;
      Draft d = draft_of(r, occ[a].first, end);
      if (d.words.size() > shape.max_words) break;
      std::set<std::size_t> held;
      for (std::size_t k = a; k < occ.size() && occ[k].first < end; ++k)
        if (occ[k].last <= end) held.insert(occ[k].rank);
      std::size_t function_words = 0;
      for (std::size_t i = occ[a].first; i < end; ++i) function_words += r.function[i];
      for (std::size_t rank : held) d.score += weight(r, rank);
      const std::size_t extra = d.words.size() > kEasyWords ? d.words.size() - kEasyWords : 0;
      d.score += kPerAimedWord * static_cast<double>(std::min(d.words.size(), kAimWords)) -
                 kPerFunctionWord * static_cast<double>(function_words) -
                 kPerExtraWord * static_cast<double>(extra);
      out.push_back(std::move(d));
    }
  }
}

// The best phrases two at a time, "first: second".
void add_pairs(const Reading& r, std::vector<Draft>& out) {
  for (std::size_t a = 0; a < r.phrases.size(); ++a) {
    for (std::size_t b = a + 1; b < r.phrases.size(); ++b) {
      Draft d;
      for (const auto& w : base::text::split_white_space(r.phrases[a].text))
        d.words.emplace_back(w);
      d.words.back() += ':';
      for (const auto& w : base::text::split_white_space(r.phrases[b].text))
        d.words.emplace_back(w);
      for (const auto* phrase : {&r.phrases[a], &r.phrases[b]})
        for (const auto& key : phrase->keys)
          if (!d.keys.insert(key).second) d.repeats = true;
      d.score = (weight(r, a) + weight(r, b)) * kJoinedFactor;
      d.at = r.tokens.size() + a * r.phrases.size() + b;
      out.push_back(std::move(d));
    }
  }
}

// The opening words, function words off both ends: for a text with no
// phrase at all.
Draft opening(const Reading& r, const TitleShape& shape) {
  std::size_t first = 0;
  while (first < r.tokens.size() && r.function[first]) ++first;
  if (first == r.tokens.size()) first = 0;
  std::size_t last = std::min(r.tokens.size(), first + shape.max_words);
  while (last > first + 1 && r.function[last - 1]) --last;
  return draft_of(r, first, last);
}

std::string shaped(const Reading& r, std::vector<std::string> words, const TitleShape& shape) {
  if (words.empty()) return {};
  if (shape.title_case && r.language == "en") {
    words = title_cased(std::move(words));
  } else {
    words[0] = upper_first(words[0]);
  }
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A title past the length cap loses whole words from its end (and a
// function word left at the end), never a word cut in half.
std::string fitted(const Reading& r, std::vector<std::string> words, const TitleShape& shape) {
  std::string title = shaped(r, words, shape);
  while (words.size() > 1 && base::text::count_chars(title) > shape.max_chars) {
    words.pop_back();
    title = shaped(r, words, shape);
  }
  if (base::text::count_chars(title) > shape.max_chars)
    title = std::string(base::text::take_chars(title, shape.max_chars));
  while (!title.empty() && (title.back() == ':' || title.back() == ',')) title.pop_back();
  return title;
}

bool alike(const Draft& a, const Draft& b) {
  std::size_t common = 0;
  for (const auto& k : a.keys) common += b.keys.count(k);
  // One's words all within the other's, or most of both shared.
  if (common == a.keys.size() || common == b.keys.size()) return true;
  const std::size_t all = a.keys.size() + b.keys.size() - common;
  return static_cast<double>(common) / static_cast<double>(all) >= 0.7;
}

}  // namespace

std::vector<std::string> title_candidates(std::string_view text, std::string_view language,
                                          const TitleShape& shape, std::size_t count) {
  const Reading r = read(text, language);
  if (r.tokens.empty() || count == 0) return {};
  std::vector<Draft> drafts;
  add_stretches(r, occurrences(r), shape, drafts);
  add_pairs(r, drafts);
  std::stable_sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) {
    return a.score != b.score ? a.score > b.score : a.at < b.at;
  });
  std::vector<std::string> out;
  std::vector<const Draft*> kept;
  for (const Draft& d : drafts) {
    if (out.size() == count) break;
    if (d.words.size() > shape.max_words || d.repeats) continue;
    std::string title = shaped(r, d.words, shape);
    if (base::text::count_chars(title) > shape.max_chars) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const Draft* k) { return alike(*k, d); }))
      continue;
    kept.push_back(&d);
    out.push_back(std::move(title));
  }
  if (out.empty()) out.push_back(fitted(r, opening(r, shape).words, shape));
  return out;
}

std::string video_title_for(std::string_view text) {
  auto titles = title_candidates(text, "", TitleShape{}, 1);
  return titles.empty() ? std::string() : titles.front();
}

std::string clip_title_for(std::string_view text) {
  auto titles = title_candidates(text, "", TitleShape{.max_words = 7, .title_case = true}, 1);
  return titles.empty() ? std::string() : titles.front();
}

}  // namespace localbackend::language

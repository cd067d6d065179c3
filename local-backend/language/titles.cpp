#include "language/titles.h"

#include <algorithm>
#include <array>
#include <set>

#include "base/unicode.h"
#include "language/keyphrases.h"
#include "language/language_detect.h"
#include "language/word_roles.h"
#include "language/written_text.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kPhrases = 8;
// Two phrases side by side read less well than one of them alone or a
// sentence of the speaker's own that holds them.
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
  std::size_t at = 0;    // for ties: sentences by their place, then phrases, then pairs
  bool repeats = false;  // says a content word twice
  // Two one-word phrases side by side ("Tide: small"): two words, but no
  // more said of either subject than by one word.
  bool thin = false;
};

// What a title is made from, read once from the text.
struct Reading {
  std::string_view text;
  std::string language;
  std::vector<Token> tokens;
  std::vector<Unit> units;
  bool sentences = false;  // the units are the text's own sentences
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
  r.sentences = has_sentence_marks(text, r.tokens);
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
  return out;
}

// What holding a phrase is worth: less down the ranking, and little for a
// phrase whose words are said once (a word met in passing).
double weight(const Reading& r, std::size_t rank) {
  return (r.phrases[rank].recurs ? 1.0 : 0.25) / (1.0 + static_cast<double>(rank));
}

// What a title's length is worth: words up to five add, function words and
// words past six take away.
double length_worth(std::size_t words, std::size_t function_words) {
  const std::size_t extra = words > kEasyWords ? words - kEasyWords : 0;
  return kPerAimedWord * static_cast<double>(std::min(words, kAimWords)) -
         kPerFunctionWord * static_cast<double>(function_words) -
         kPerExtraWord * static_cast<double>(extra);
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& w : base::text::split_white_space(text)) out.emplace_back(w);
  return out;
}

// Each phrase alone, as the text writes it.
void add_phrases(const Reading& r, std::vector<Draft>& out) {
  for (std::size_t rank = 0; rank < r.phrases.size(); ++rank) {
    Draft d;
    d.words = words_of(r.phrases[rank].text);
    for (const auto& key : r.phrases[rank].keys)
      if (!d.keys.insert(key).second) d.repeats = true;
    const auto inner = function_word_flags(tokenize(r.phrases[rank].text), r.language);
    const auto function_words =
        static_cast<std::size_t>(std::count(inner.begin(), inner.end(), true));
    d.score = weight(r, rank) + length_worth(d.words.size(), function_words);
    d.at = r.tokens.size() + rank;
    out.push_back(std::move(d));
  }
}

// The best phrases two at a time, "first: second".
void add_pairs(const Reading& r, std::vector<Draft>& out) {
  for (std::size_t a = 0; a < r.phrases.size(); ++a) {
    for (std::size_t b = a + 1; b < r.phrases.size(); ++b) {
      Draft d;
      d.words = words_of(r.phrases[a].text);
      d.words.back() += ':';
      for (auto& w : words_of(r.phrases[b].text)) d.words.push_back(std::move(w));
      for (const auto* phrase : {&r.phrases[a], &r.phrases[b]})
        for (const auto& key : phrase->keys)
          if (!d.keys.insert(key).second) d.repeats = true;
      d.score = (weight(r, a) + weight(r, b)) * kJoinedFactor;
      d.thin = r.phrases[a].keys.size() == 1 && r.phrases[b].keys.size() == 1;
      d.at = r.tokens.size() + r.phrases.size() * (1 + a) + b;
      out.push_back(std::move(d));
    }
  }
}

// Whether the unit is a sentence as the speaker said it, which reads alone:
// starting with a capital and ending on a sentence mark (not the cut-off
// end of a clip), and not leaning on the sentence before ("His press…").
bool whole_sentence(const Reading& r, const Unit& u) {
  if (u.first >= u.last || !r.tokens[u.first].capitalised) return false;
  if (leans_on_before(r.tokens[u.first].lower, r.language)) return false;
  const std::string_view after =
      r.text.substr(r.tokens[u.last - 1].end, u.end - r.tokens[u.last - 1].end);
  for (std::string_view mark : {".", "?", "!", "\u2026", "\u3002", "\uff1f", "\uff01"})
    if (after.find(mark) != std::string_view::npos) return true;
  return false;
}

// The word without the marks that close a sentence or a quote after it.
std::string without_closing_marks(std::string word) {
  static constexpr std::array<std::string_view, 11> kMarks = {
      ".", "?", "!", ",", ";", ":", "\"", "\u2026", "\u3002", "\uff1f", "\uff01"};
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view mark : kMarks)
      if (word.ends_with(mark)) {
        word.resize(word.size() - mark.size());
        cut = true;
      }
  }
  return word;
}

// The sentence's words as said: the pieces of its text between white space,
// those of fillers only left out with the comma that set them off ("Honey
// bees, you know, pollinate" -> "Honey bees pollinate"), and its closing
// mark dropped.
std::vector<std::string> sentence_words(const Reading& r, const Unit& u) {
  std::vector<std::string> words;
  std::size_t token = u.first;
  const std::string_view text = r.text.substr(u.begin, u.end - u.begin);
  for (const auto& piece : base::text::split_white_space(text)) {
    const std::size_t begin = u.begin + static_cast<std::size_t>(piece.data() - text.data());
    const std::size_t end = begin + piece.size();
    bool said = false, any = false;
    for (; token < u.last && r.tokens[token].begin < end; ++token) {
      any = true;
      said = said || !r.filler[token];
    }
    if (!any || said) {
      words.emplace_back(piece);
      continue;
    }
    if (!words.empty() && (words.back().ends_with(',') || words.back().ends_with(';')))
      words.back().pop_back();
  }
  while (!words.empty()) {
    words.back() = without_closing_marks(std::move(words.back()));
    if (!words.back().empty()) break;
    words.pop_back();
  }
  return words;
}

// Whether the sentence opens as a speaker fills or announces ("Okay so
// let's talk about tide pools today", "Well, now"): such an opening says
// nothing of the subject, and the sentence it opens makes a poor title.
bool opens_aside(const Reading& r, const Unit& u) {
  static const std::array<std::string_view, 6> kOpeners = {"so", "well", "now", "right", "and", "but"};
  static const std::array<std::array<std::string_view, 3>, 6> kAnnouncements = {{
      {"let's", "talk", "about"},
      {"lets", "talk", "about"},
      {"let's", "look", "at"},
      {"i", "want", "to"},
      {"we're", "going", "to"},
      {"today", "we", ""},
  }};
  // The fillers themselves are left out of a sentence's title: what opens
  // it is the first word said after them.
  std::size_t first = u.first;
  while (first < u.last && r.filler[first]) ++first;
  if (first == u.last || r.language != "en") return false;
  if (std::find(kOpeners.begin(), kOpeners.end(), r.tokens[first].lower) != kOpeners.end()) return true;
  for (const auto& words : kAnnouncements) {
    bool match = true;
    for (std::size_t k = 0; k < words.size() && match && !words[k].empty(); ++k)
      match = first + k < u.last && r.tokens[first + k].lower == words[k];
    if (match) return true;
  }
  return false;
}

// Whole sentences short enough to be a title, scored by the phrases they
// hold; with no phrase in the text, any that fits. None that opens aside.
void add_sentences(const Reading& r, const std::vector<Occurrence>& occ, const TitleShape& shape,
                   std::vector<Draft>& out) {
  if (!r.sentences) return;
  for (std::size_t u = 0; u < r.units.size(); ++u) {
    const Unit& unit = r.units[u];
    if (!whole_sentence(r, unit) || opens_aside(r, unit)) continue;
    std::size_t said = 0;
    for (std::size_t i = unit.first; i < unit.last; ++i) said += !r.filler[i];
    if (said == 0 || said > shape.max_words) continue;
    Draft d;
    d.words = sentence_words(r, unit);
    if (d.words.empty() || d.words.size() > shape.max_words) continue;
    std::set<std::size_t> held;
    for (const Occurrence& o : occ)
      if (o.unit == u) held.insert(o.rank);
    if (held.empty() && !r.phrases.empty()) continue;
    std::size_t function_words = 0;
    for (std::size_t i = unit.first; i < unit.last; ++i) {
      if (r.filler[i]) continue;
      function_words += r.function[i];
      if (!r.function[i] && !d.keys.insert(r.keys[i]).second) d.repeats = true;
    }
    for (std::size_t rank : held) d.score += weight(r, rank);
    d.score += length_worth(d.words.size(), function_words);
    d.at = unit.first;
    out.push_back(std::move(d));
  }
}

// The opening words, function words off both ends: for a text with neither
// a phrase nor a sentence short enough.
Draft opening(const Reading& r, const TitleShape& shape) {
  std::size_t first = 0;
  while (first < r.tokens.size() && r.function[first]) ++first;
  if (first == r.tokens.size()) first = 0;
  std::size_t last = std::min(r.tokens.size(), first + shape.max_words);
  while (last > first + 1 && r.function[last - 1]) --last;
  Draft d;
  for (std::size_t i = first; i < last; ++i)
    if (!r.filler[i] && (i == first || r.tokens[i].lower != r.tokens[i - 1].lower))
      d.words.push_back(r.tokens[i].text);
  return d;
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
  add_sentences(r, occurrences(r), shape, drafts);
  add_phrases(r, drafts);
  add_pairs(r, drafts);
  std::stable_sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) {
    return a.score != b.score ? a.score > b.score : a.at < b.at;
  });
  std::vector<std::string> out;
  std::vector<const Draft*> kept;
  // Titles of the wanted length first, shorter ones only to make up the
  // count.
  for (const bool short_ones : {false, true})
    for (const Draft& d : drafts) {
      if (out.size() == count) break;
      if (d.words.size() > shape.max_words || d.repeats || (d.thin || d.words.size() < shape.min_words) != short_ones)
        continue;
      std::string title = shaped(r, d.words, shape);
      if (base::text::count_chars(title) > shape.max_chars) continue;
      if (std::any_of(kept.begin(), kept.end(), [&](const Draft* k) { return alike(*k, d); }))
        continue;
      kept.push_back(&d);
      out.push_back(std::move(title));
    }
  if (out.empty()) {
    std::string title = fitted(r, opening(r, shape).words, shape);
    if (!title.empty()) out.push_back(std::move(title));
  }
  return out;
}

std::string clip_title_for(std::string_view text, std::size_t max_chars) {
  const TitleShape shape{.min_words = 3, .max_words = 7, .max_chars = max_chars, .title_case = true};
  auto titles = title_candidates(text, "", shape, 1);
  return titles.empty() ? std::string() : titles.front();
}

}  // namespace localbackend::language

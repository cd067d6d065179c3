#include "language/keyphrases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "base/unicode.h"
#include "language/median.h"
#include "language/word_roles.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kMaxWords = 3;
constexpr std::size_t kWindow = 2;  // neighbours counted on each side

// What YAKE counts of one word (by key) over the text.
struct WordStats {
  std::size_t tf = 0;
  std::size_t upper = 0;                   // capitalised away from a unit's start
  std::size_t acronym = 0;                 // all capitals, two letters or more
  std::vector<std::size_t> units;          // unit of each occurrence, in order
  std::vector<std::uint32_t> left, right;  // the neighbours' word ids, once per meeting
  bool stop = true;                        // every occurrence a function word
  double score = 0;
};

bool all_capitals(const Token& t) {
  std::size_t letters = 0;
  for (char32_t c : base::text::decode(t.text)) {
    if (!base::text::is_alphabetic(c)) continue;
    if (base::text::encode(c) != base::text::to_upper(base::text::encode(c))) return false;
    ++letters;
  }
  return letters >= 2 && t.lower != t.text;
}

// Distinct neighbours over all meetings with neighbours.
double distinct_share(std::vector<std::uint32_t> neighbours) {
  if (neighbours.empty()) return 0.0;
  const std::size_t total = neighbours.size();
  std::sort(neighbours.begin(), neighbours.end());
  neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
  return static_cast<double>(neighbours.size()) / static_cast<double>(total);
}

// Each word's score: S = Rel·Pos / (Casing + Freq/Rel + Diff/Rel), lower is
// more important.
void score_words(std::vector<WordStats>& words, std::size_t unit_count) {
  std::vector<double> content_tf;
  std::size_t max_tf = 1;
  for (const auto& w : words) {
    max_tf = std::max(max_tf, w.tf);
    if (!w.stop) content_tf.push_back(static_cast<double>(w.tf));
  }
  double mean = 0, sd = 0;
  if (!content_tf.empty()) {
    for (double tf : content_tf) mean += tf;
    mean /= static_cast<double>(content_tf.size());
    for (double tf : content_tf) sd += (tf - mean) * (tf - mean);
    sd = std::sqrt(sd / static_cast<double>(content_tf.size()));
  }
  const double spread = mean + sd > 0 ? mean + sd : 1.0;
  for (auto& w : words) {
    const double tf = static_cast<double>(w.tf);
    const double casing = static_cast<double>(std::max(w.upper, w.acronym)) / (1.0 + std::log(tf));
    const double position = std::log(std::log(3.0 + median_of(w.units)));
    const double frequency = tf / spread;
    const double related =
        1.0 + (distinct_share(w.left) + distinct_share(w.right)) * tf / static_cast<double>(max_tf);
    std::vector<std::size_t> distinct = w.units;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const double different = static_cast<double>(distinct.size()) / static_cast<double>(unit_count);
    w.score = related * position / (casing + frequency / related + different / related);
  }
}

using Ids = std::vector<std::uint32_t>;

struct Candidate {
  Ids ids;
  std::string text;
  std::size_t tf = 0;
  std::size_t first = 0;  // token of the first occurrence
  double score = 0;
  bool recurs = true;  // each content word said more than once
};

// Three word ids, the unused ones at the end as kNoWord: a candidate's key.
constexpr std::uint32_t kNoWord = UINT32_MAX;
using Triple = std::array<std::uint32_t, 3>;

struct TripleHash {
  std::size_t operator()(const Triple& t) const {
    return std::hash<std::uint64_t>()((std::uint64_t{t[0]} << 32 | t[1]) * 31 + t[2]);
  }
};

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
  return std::uint64_t{a} << 32 | b;
}

// 1 − edit distance ÷ the longer length, over scalar values.
double similarity(std::string_view a, std::string_view b) {
  const std::u32string x = base::text::decode(a), y = base::text::decode(b);
  if (x.empty() && y.empty()) return 1.0;
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return 1.0 -
         static_cast<double>(row[y.size()]) / static_cast<double>(std::max(x.size(), y.size()));
}

bool contains_all(const Ids& outer, const Ids& inner) {
  return std::all_of(inner.begin(), inner.end(), [&](std::uint32_t k) {
    return std::find(outer.begin(), outer.end(), k) != outer.end();
  });
}

bool near_duplicate(const Candidate& a, const Candidate& b) {
  if (contains_all(a.ids, b.ids) || contains_all(b.ids, a.ids)) return true;
  return similarity(base::text::to_lower(a.text), base::text::to_lower(b.text)) >= 0.8;
}

}  // namespace

std::vector<Keyphrase> keyphrases(std::string_view text, std::string_view language,
                                  std::size_t count) {
  const std::vector<Token> tokens = tokenize(text);
  return keyphrases(text, tokens, units_of(text, tokens), language, count);
}

std::vector<Keyphrase> keyphrases(std::string_view text, const std::vector<Token>& tokens,
                                  const std::vector<Unit>& units, std::string_view language,
                                  std::size_t count) {
  if (tokens.empty() || units.empty() || count == 0) return {};
  const std::vector<bool> function = function_word_flags(tokens, language);
  // Each word's key as a small id, so that counting compares numbers.
  std::vector<std::string> keys;
  std::vector<std::uint32_t> id_of(tokens.size());
  {
    std::unordered_map<std::string, std::uint32_t> ids;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const auto [at, added] = ids.try_emplace(word_key(tokens[i].lower, language),
                                               static_cast<std::uint32_t>(keys.size()));
      if (added) keys.push_back(at->first);
      id_of[i] = at->second;
    }
  }

  std::vector<WordStats> words(keys.size());
  std::unordered_map<std::uint64_t, std::size_t> pairs;  // adjacent ids -> times
  for (std::size_t u = 0; u < units.size(); ++u) {
    const Unit& unit = units[u];
    for (std::size_t i = unit.first; i < unit.last && i < tokens.size(); ++i) {
      WordStats& w = words[id_of[i]];
      ++w.tf;
      if (tokens[i].capitalised && i != unit.first) ++w.upper;
      if (tokens[i].capitalised && all_capitals(tokens[i])) ++w.acronym;
      w.units.push_back(u);
      w.stop = w.stop && function[i];
      for (std::size_t k = 1; k <= kWindow && i >= unit.first + k; ++k) {
        w.left.push_back(id_of[i - k]);
        words[id_of[i - k]].right.push_back(id_of[i]);
      }
      if (i > unit.first) ++pairs[pair_key(id_of[i - 1], id_of[i])];
    }
  }
  score_words(words, units.size());

  // Candidates: runs of up to three joined tokens inside one unit, with no
  // function word at either end and no filler anywhere.
  const std::vector<bool> filler = filler_flags(tokens, language);
  std::unordered_map<Triple, Candidate, TripleHash> candidates;
  for (const Unit& unit : units) {
    for (std::size_t i = unit.first; i < unit.last; ++i) {
      if (function[i] || is_number(tokens[i])) continue;
      Triple key = {kNoWord, kNoWord, kNoWord};
      for (std::size_t n = 1; n <= kMaxWords && i + n <= unit.last; ++n) {
        const std::size_t last = i + n - 1;
        if (n > 1 && !joined_by_space(text, tokens[last - 1], tokens[last])) break;
        if (n > 1 && filler[last - 1]) break;
        key[n - 1] = id_of[last];
        if (function[last] || is_number(tokens[last])) continue;
        // "bread sourdough bread" says one thing twice.
        if (std::find(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(n - 1), id_of[last]) !=
                key.begin() + static_cast<std::ptrdiff_t>(n - 1) ||
            (n == 3 && key[0] == key[1]))
          continue;
        Candidate& c = candidates[key];
        if (c.tf++ == 0) {
          c.ids.assign(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(n));
          c.first = i;
          for (std::size_t k = i; k <= last; ++k) c.text += (k > i ? " " : "") + tokens[k].text;
        }
      }
    }
  }

  // S(phrase) = Π S(w) / (TF(phrase)·(1 + Σ S(w))); a function word inside
  // counts by how likely it is to join its two neighbours.
  std::vector<Candidate> ranked;
  ranked.reserve(candidates.size());
  for (auto& [key, c] : candidates) {
    double product = 1, sum = 0;
    for (std::size_t k = 0; k < c.ids.size(); ++k) {
      const WordStats& w = words[c.ids[k]];
      if (!w.stop && w.tf < 2) c.recurs = false;
      if (!w.stop || k == 0 || k + 1 == c.ids.size()) {
        product *= w.score;
        sum += w.score;
        continue;
      }
      const auto before = pairs[pair_key(c.ids[k - 1], c.ids[k])];
      const auto after = pairs[pair_key(c.ids[k], c.ids[k + 1])];
      const double p = static_cast<double>(before) / static_cast<double>(words[c.ids[k - 1]].tf) *
                       static_cast<double>(after) / static_cast<double>(words[c.ids[k + 1]].tf);
      product *= 1.0 + (1.0 - p);
      sum -= 1.0 - p;
    }
    c.score = product / (static_cast<double>(c.tf) * std::max(1e-9, 1.0 + sum));
    // A function word inside ("axis of evil") only when the phrase recurs
    // whole; once, it is two phrases that happen to meet.
    const bool bridged = c.ids.size() == 3 && words[c.ids[1]].stop;
    if (bridged && c.tf < 2) continue;
    ranked.push_back(std::move(c));
  }
  // Speech without sentence marks leaves YAKE favouring runs of three words
  // said once near the start, which are rarely what a talk is about: phrases
  // whose words recur go first, each group in YAKE's order.
  std::sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
    if (a.recurs != b.recurs) return a.recurs;
    if (a.score != b.score) return a.score < b.score;
    return a.first != b.first ? a.first < b.first : a.ids.size() < b.ids.size();
  });

  // A longer phrase that recurs whole takes the place of the shorter
  // phrases of its own words kept before it ("roof tiles" for "tiles").
  std::vector<const Candidate*> kept;
  std::unordered_map<const Candidate*, double> scores_in_place;
  for (const Candidate& c : ranked) {
    if (kept.size() == count) break;
    std::vector<std::size_t> clashes;
    for (std::size_t k = 0; k < kept.size(); ++k)
      if (near_duplicate(c, *kept[k])) clashes.push_back(k);
    if (clashes.empty()) {
      kept.push_back(&c);
      continue;
    }
    const bool holds_them = std::all_of(clashes.begin(), clashes.end(), [&](std::size_t k) {
      return c.ids.size() > kept[k]->ids.size() && contains_all(c.ids, kept[k]->ids);
    });
    // And a phrase said several times takes the place of the longer ones
    // said once that hold it ("solar panels" for "solar panels turn", which
    // ends inside a clause).
    const bool held_by_them = std::all_of(clashes.begin(), clashes.end(), [&](std::size_t k) {
      return kept[k]->tf < 2 && kept[k]->ids.size() > c.ids.size() &&
             contains_all(kept[k]->ids, c.ids);
    });
    if (c.tf < 2 || !(holds_them || held_by_them)) continue;
    const double place = kept[clashes.front()]->score;
    kept[clashes.front()] = &c;
    scores_in_place[&c] = place;
    for (std::size_t k = clashes.size(); k-- > 1;)
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(clashes[k]));
  }
  std::vector<Keyphrase> out;
  for (const Candidate* c : kept) {
    Keyphrase k{c->text, c->score, {}, c->recurs};
    if (auto place = scores_in_place.find(c); place != scores_in_place.end())
      k.score = place->second;
    for (std::uint32_t id : c->ids) k.keys.push_back(keys[id]);
    out.push_back(std::move(k));
  }
  return out;
}

}  // namespace localbackend::language

#include "language/keyphrases.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/unicode.h"
#include "language/word_roles.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kMaxWords = 3;
constexpr std::size_t kWindow = 2;  // neighbours counted on each side

// What YAKE counts of one word (by key) over the text.
struct WordStats {
  std::size_t tf = 0;
  std::size_t upper = 0;                                     // capitalised away from a unit's start
  std::size_t acronym = 0;                                   // all capitals, two letters or more
  std::vector<std::size_t> units;                            // unit of each occurrence, in order
  std::unordered_map<std::string, std::size_t> left, right;  // neighbour key -> times
  bool stop = true;                                          // every occurrence a function word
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

double median_of(std::vector<std::size_t> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? static_cast<double>(v[n / 2])
               : (static_cast<double>(v[n / 2 - 1]) + v[n / 2]) / 2.0;
}

double distinct_share(const std::unordered_map<std::string, std::size_t>& neighbours) {
  std::size_t total = 0;
  for (const auto& [key, times] : neighbours) total += times;
  return total ? static_cast<double>(neighbours.size()) / static_cast<double>(total) : 0.0;
}

// Each word's score: S = Rel·Pos / (Casing + Freq/Rel + Diff/Rel), lower is
// more important.
void score_words(std::unordered_map<std::string, WordStats>& words, std::size_t unit_count) {
  std::vector<double> content_tf;
  std::size_t max_tf = 1;
  for (const auto& [key, w] : words) {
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
  for (auto& [key, w] : words) {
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

struct Candidate {
  std::vector<std::string> keys;
  std::string text;
  std::size_t tf = 0;
  std::size_t first = 0;  // token of the first occurrence
  double score = 0;
  bool recurs = true;  // each content word said more than once
};

std::string joined_keys(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) {
    if (!out.empty()) out += ' ';
    out += k;
  }
  return out;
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

bool contains_all(const std::vector<std::string>& outer, const std::vector<std::string>& inner) {
  return std::all_of(inner.begin(), inner.end(), [&](const std::string& k) {
    return std::find(outer.begin(), outer.end(), k) != outer.end();
  });
}

bool near_duplicate(const Candidate& a, const Keyphrase& b) {
  if (contains_all(a.keys, b.keys) || contains_all(b.keys, a.keys)) return true;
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
  std::vector<std::string> keys(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) keys[i] = word_key(tokens[i].lower, language);

  std::unordered_map<std::string, WordStats> words;
  std::map<std::pair<std::string, std::string>, std::size_t> pairs;  // adjacent keys -> times
  for (std::size_t u = 0; u < units.size(); ++u) {
    const Unit& unit = units[u];
    for (std::size_t i = unit.first; i < unit.last && i < tokens.size(); ++i) {
      WordStats& w = words[keys[i]];
      ++w.tf;
      if (tokens[i].capitalised && i != unit.first) ++w.upper;
      if (tokens[i].capitalised && all_capitals(tokens[i])) ++w.acronym;
      w.units.push_back(u);
      w.stop = w.stop && function[i];
      for (std::size_t k = 1; k <= kWindow && i >= unit.first + k; ++k) {
        ++w.left[keys[i - k]];
        ++words[keys[i - k]].right[keys[i]];
      }
      if (i > unit.first) ++pairs[{keys[i - 1], keys[i]}];
    }
  }
  score_words(words, units.size());

  // Candidates: runs of up to three joined tokens inside one unit, with no
  // function word at either end and no filler anywhere.
  const std::vector<bool> filler = filler_flags(tokens, language);
  std::unordered_map<std::string, Candidate> candidates;
  for (const Unit& unit : units) {
    for (std::size_t i = unit.first; i < unit.last; ++i) {
      if (function[i] || is_number(tokens[i])) continue;
      for (std::size_t n = 1; n <= kMaxWords && i + n <= unit.last; ++n) {
        const std::size_t last = i + n - 1;
        if (n > 1 && !joined_by_space(text, tokens[last - 1], tokens[last])) break;
        if (n > 1 && filler[last - 1]) break;
        if (function[last] || is_number(tokens[last])) continue;
        std::vector<std::string> ks(keys.begin() + static_cast<std::ptrdiff_t>(i),
                                    keys.begin() + static_cast<std::ptrdiff_t>(last + 1));
        const bool repeats = std::any_of(ks.begin(), ks.end() - 1, [&](const std::string& k) {
          return std::count(ks.begin(), ks.end(), k) > 1;
        });
        if (repeats) continue;  // "bread sourdough bread" says one thing twice
        Candidate& c = candidates[joined_keys(ks)];
        if (c.tf++ == 0) {
          c.keys = std::move(ks);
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
  for (auto& [joined_key, c] : candidates) {
    double product = 1, sum = 0;
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      const WordStats& w = words[c.keys[k]];
      if (!w.stop && w.tf < 2) c.recurs = false;
      if (!w.stop || k == 0 || k + 1 == c.keys.size()) {
        product *= w.score;
        sum += w.score;
        continue;
      }
      const auto before = pairs[{c.keys[k - 1], c.keys[k]}];
      const auto after = pairs[{c.keys[k], c.keys[k + 1]}];
      const double p = static_cast<double>(before) / static_cast<double>(words[c.keys[k - 1]].tf) *
                       static_cast<double>(after) / static_cast<double>(words[c.keys[k + 1]].tf);
      product *= 1.0 + (1.0 - p);
      sum -= 1.0 - p;
    }
    c.score = product / (static_cast<double>(c.tf) * std::max(1e-9, 1.0 + sum));
    // A function word inside ("axis of evil") only when the phrase recurs
    // whole; once, it is two phrases that happen to meet.
    const bool bridged = c.keys.size() == 3 && words[c.keys[1]].stop;
    if (bridged && c.tf < 2) continue;
    ranked.push_back(std::move(c));
  }
  // Speech without sentence marks leaves YAKE favouring runs of three words
  // said once near the start, which are rarely what a talk is about: phrases
  // whose words recur go first, each group in YAKE's order.
  std::sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
    if (a.recurs != b.recurs) return a.recurs;
    if (a.score != b.score) return a.score < b.score;
    return a.first != b.first ? a.first < b.first : a.keys.size() < b.keys.size();
  });

  // A longer phrase that recurs whole takes the place of the shorter
  // phrases of its own words kept before it ("roof tiles" for "tiles").
  std::vector<Keyphrase> out;
  for (const Candidate& c : ranked) {
    if (out.size() == count) break;
    std::vector<std::size_t> clashes;
    for (std::size_t k = 0; k < out.size(); ++k)
      if (near_duplicate(c, out[k])) clashes.push_back(k);
    if (clashes.empty()) {
      out.push_back({c.text, c.score, c.keys, c.recurs});
      continue;
    }
    const bool holds_them = std::all_of(clashes.begin(), clashes.end(), [&](std::size_t k) {
      return c.keys.size() > out[k].keys.size() && contains_all(c.keys, out[k].keys);
    });
    if (c.tf < 2 || !holds_them) continue;
    out[clashes.front()] = {c.text, out[clashes.front()].score, c.keys, c.recurs};
    for (std::size_t k = clashes.size(); k-- > 1;)
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(clashes[k]));
  }
  return out;
}

}  // namespace localbackend::language

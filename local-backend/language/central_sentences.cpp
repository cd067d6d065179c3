/*
 * Ranks units of a text by a damped random-walk score over a graph of shared content words. Tokens
 * and units become bags of word ids, each pair of bags with a word in common becomes a weighted
 * edge in both directions, and repeated passes spread scores along the edges until they settle.
 * The ranking then sorts unit indices by those scores. Ids are numbered afresh on each call, so
 * bags from different calls can't be compared.
 */
#include "language/central_sentences.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_map>

#include "language/word_roles.h"

namespace localbackend::language {
namespace {

constexpr double kDamping = 0.85;
constexpr double kTolerance = 1e-4;
constexpr int kMaxIterations = 100;
// Units farther apart than this are not compared: a two-hour transcript
// stays linear in its length, and a summary's sentences still meet every
// sentence of their own part of the talk.
constexpr std::size_t kBand = 400;

struct Edge {
  std::size_t to;
  double weight;
};

// Each unit's distinct content-word ids, sorted, and its content-word count.
struct Bag {
  std::vector<std::size_t> ids;
  std::size_t words = 0;
};

std::vector<Bag> bags_of(const std::vector<Token>& tokens, const std::vector<Unit>& units,
                         std::string_view language) {
  const std::vector<bool> function = function_word_flags(tokens, language);
  std::unordered_map<std::string, std::size_t> ids;
  std::vector<Bag> bags(units.size());
  for (std::size_t u = 0; u < units.size(); ++u) {
    for (std::size_t i = units[u].first; i < units[u].last && i < tokens.size(); ++i) {
      if (function[i]) continue;
      // A new key takes the current map size as its id, a known key keeps its old one, so ids run
      // from 0 without holes.
      const auto [at, added] = ids.try_emplace(word_key(tokens[i].lower, language), ids.size());
      bags[u].ids.push_back(at->second);
      // Repeats count here but not in ids: three content tokens, two with the same key, give words
      // 3 and two ids.
      ++bags[u].words;
    }
    std::sort(bags[u].ids.begin(), bags[u].ids.end());
    bags[u].ids.erase(std::unique(bags[u].ids.begin(), bags[u].ids.end()), bags[u].ids.end());
  }
  return bags;
}

// Walks both lists in step, which needs them sorted and free of duplicates.
std::size_t shared(const Bag& a, const Bag& b) {
  std::size_t n = 0;
  for (std::size_t i = 0, j = 0; i < a.ids.size() && j < b.ids.size();) {
    if (a.ids[i] < b.ids[j]) {
      ++i;
    } else if (b.ids[j] < a.ids[i]) {
      ++j;
    } else {
      ++n, ++i, ++j;
    }
  }
  return n;
}

}  // namespace

std::vector<double> sentence_centrality(const std::vector<Token>& tokens,
                                        const std::vector<Unit>& units, std::string_view language) {
  const std::size_t n = units.size();
  const std::vector<Bag> bags = bags_of(tokens, units, language);
  // Similarity = shared words / (log(1 + |a|) + log(1 + |b|)).
  std::vector<std::vector<Edge>> edges(n);
  std::vector<double> out_weight(n, 0.0);
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n && b - a <= kBand; ++b) {
      const std::size_t common = shared(bags[a], bags[b]);
      // Past this check both bags hold at least one word, so the logarithms below are positive and
      // their sum can't be zero.
      if (common == 0) continue;
      const double weight =
          static_cast<double>(common) / (std::log1p(static_cast<double>(bags[a].words)) +
                                         std::log1p(static_cast<double>(bags[b].words)));
      edges[a].push_back({b, weight});
      edges[b].push_back({a, weight});
      out_weight[a] += weight;
      out_weight[b] += weight;
    }
  }
  std::vector<double> score(n, 1.0), next(n);
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    double change = 0;
    for (std::size_t v = 0; v < n; ++v) {
      double sum = 0;
      // A neighbour divides its score among its edges by weight: with edges of 0.2 and 0.6, a
      // score of 1 sends 0.25 along the first.
      for (const Edge& e : edges[v]) sum += e.weight / out_weight[e.to] * score[e.to];
      // A unit without edges settles at 0.15.
      next[v] = (1.0 - kDamping) + kDamping * sum;
      change = std::max(change, std::abs(next[v] - score[v]));
    }
    // Swapping before the test leaves the newest scores in the result.
    score.swap(next);
    if (change < kTolerance) break;
  }
  return score;
}

std::vector<std::size_t> central_units(const std::vector<Token>& tokens,
                                       const std::vector<Unit>& units, std::string_view language,
                                       std::size_t count) {
  const std::vector<double> score = sentence_centrality(tokens, units, language);
  std::vector<std::size_t> order(units.size());
  std::iota(order.begin(), order.end(), 0);
  // Stability keeps equal scores in text order, since the indices start ascending.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
  if (order.size() > count) order.resize(count);
  return order;
}

}  // namespace localbackend::language

/*
 * Turns tokenised text into sparse term counts per unit and compares them by cosine. One pass
 * guesses the language, filters the tokens and numbers the remaining keys in order of first
 * appearance; the ids then index everything else. Single units are compared by merging their
 * sorted lists, runs of units through BlockComparer's dense sums.
 */
#include "language/term_vectors.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "language/stem.h"
#include "language/stop_words.h"

namespace localbackend::language {
namespace {

// The language whose function words the text uses most; English on a tie or
// when none is found, as the recogniser is English.
std::string main_language(const std::vector<Token>& tokens) {
  std::string best = "en";
  std::size_t best_hits = 0;
  for (const std::string& language : languages_with_stop_words()) {
    const WordSet& words = stop_words(language);
    std::size_t hits = 0;
    for (const Token& t : tokens) hits += words.count(t.lower);
    // Apart from English, only a strictly higher count replaces the leader, so a tie between other
    // languages goes to the earlier code.
    if (hits > best_hits || (hits == best_hits && language == "en")) {
      best_hits = hits;
      best = language;
    }
  }
  return best;
}

bool is_number(const std::string& word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

UnitTerms unit_term_vectors(const std::vector<Token>& tokens, const std::vector<Unit>& units) {
  const std::string language = main_language(tokens);
  const WordSet& stops = stop_words(language);
  const WordSet& fillers = filler_words(language);
  const bool english = language == "en";
  std::unordered_map<std::string, std::uint32_t> ids;
  UnitTerms out;
  out.units.reserve(units.size());
  out.token_terms.assign(tokens.size(), UnitTerms::kNoTerm);
  std::vector<std::uint32_t> unit_ids;
  for (const Unit& unit : units) {
    unit_ids.clear();
    for (std::size_t t = unit.first; t < unit.last && t < tokens.size(); ++t) {
      const std::string& lower = tokens[t].lower;
      // The filters see the word as spoken, before stemming, because the lists hold full forms.
      // Skipped tokens keep kNoTerm.
      if (lower.size() < 2 || stops.count(lower) || fillers.count(lower) || is_number(lower))
        continue;
      std::string key = english ? light_stem(lower) : lower;
      // The size is read before the insertion, so a new key gets the next free id and a known key
      // keeps its old one.
      auto [it, added] = ids.try_emplace(std::move(key), static_cast<std::uint32_t>(ids.size()));
      unit_ids.push_back(it->second);
      out.token_terms[t] = it->second;
    }
    std::sort(unit_ids.begin(), unit_ids.end());
    TermVector v;
    // Sorting has put equal ids side by side, so each run becomes one count: ids 2, 0, 2 give (0,
    // 1) and (2, 2), with norm sqrt(5).
    for (std::size_t i = 0; i < unit_ids.size();) {
      std::size_t j = i;
      while (j < unit_ids.size() && unit_ids[j] == unit_ids[i]) ++j;
      const auto count = static_cast<float>(j - i);
      v.terms.emplace_back(unit_ids[i], count);
      v.norm += static_cast<double>(count) * count;
      i = j;
    }
    v.norm = std::sqrt(v.norm);
    // A unit without content words still adds an empty vector, which keeps vector and unit indexes
    // aligned.
    out.units.push_back(std::move(v));
  }
  out.vocabulary = ids.size();
  return out;
}

double cosine(const TermVector& a, const TermVector& b) {
  if (a.norm == 0 || b.norm == 0) return 0;
  double dot = 0;
  auto i = a.terms.begin();
  auto j = b.terms.begin();
  while (i != a.terms.end() && j != b.terms.end()) {
    if (i->first < j->first) {
      ++i;
    } else if (j->first < i->first) {
      ++j;
    } else {
      dot += static_cast<double>(i->second) * j->second;
      ++i;
      ++j;
    }
  }
  return dot / (a.norm * b.norm);
}

// Only a reference is kept, so the terms must outlive the comparer.
BlockComparer::BlockComparer(const UnitTerms& terms)
    : terms_(terms), left_(terms.vocabulary, 0.0), right_(terms.vocabulary, 0.0) {}

double BlockComparer::similarity(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
  touched_.clear();
  for (std::size_t u = a0; u < a1; ++u)
    for (const auto& [id, count] : terms_.units[u].terms) {
      // Counts are positive, so both sums are zero only at an id's first sight, and each id is
      // listed once.
      if (left_[id] == 0 && right_[id] == 0) touched_.push_back(id);
      left_[id] += count;
    }
  for (std::size_t u = b0; u < b1; ++u)
    for (const auto& [id, count] : terms_.units[u].terms) {
      if (left_[id] == 0 && right_[id] == 0) touched_.push_back(id);
      right_[id] += count;
    }
  double dot = 0, left_norm = 0, right_norm = 0;
  for (std::uint32_t id : touched_) {
    dot += left_[id] * right_[id];
    left_norm += left_[id] * left_[id];
    right_norm += right_[id] * right_[id];
    // Both arrays must be all zero again before the next call; clearing just the touched ids
    // avoids a sweep of the vocabulary.
    left_[id] = right_[id] = 0;
  }
  if (left_norm == 0 || right_norm == 0) return 0;
  return dot / std::sqrt(left_norm * right_norm);
}

}  // namespace localbackend::language

/*
 * Reads n-gram counts from text and turns them into smoothed log probabilities, then uses these to
 * weigh an end against no end at every gap in a run of words. Parsing fills the counts and the
 * per-context totals together, and the later estimates rely on the two agreeing. Each probability
 * is built from the shortest context up, and end_probabilities sums over all the ways of placing
 * ends in log space, so that long inputs do not underflow.
 */
#include "language/sentence_end_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "embedded/sentence_end_model.h"

namespace localbackend::language {
namespace {

constexpr std::string_view kEnd = "<s>";
constexpr std::string_view kUnknown = "<unk>";
constexpr double kNever = -std::numeric_limits<double>::infinity();

// Gives log(e^a + e^b). Factoring out the larger term keeps the exponent at or below 0, so exp
// cannot overflow; the early returns avoid infinity minus infinity, which would be NaN.
double log_add(double a, double b) {
  if (a == kNever) return b;
  if (b == kNever) return a;
  const double hi = std::max(a, b);
  return hi + std::log1p(std::exp(std::min(a, b) - hi));
}

std::string joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out += ' ';
  out += b;
  return out;
}

}  // namespace

const SentenceEndModel& SentenceEndModel::english() {
  static const SentenceEndModel model =
      parse(tv::embedded::sentence_end_model::find("sentence_ends.model").value_or(""));
  return model;
}

SentenceEndModel SentenceEndModel::parse(std::string_view text) {
  SentenceEndModel m;
  m.counts_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    const std::size_t tab = line.find('\t');
    if (line.empty() || line.front() == '#' || tab == std::string_view::npos) continue;
    double count = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + tab, count);
    const std::string_view gram = line.substr(tab + 1);
    // The number must fill the whole field up to the tab. Writing the test as !(count > 0) also
    // drops NaN.
    if (ec != std::errc() || end != line.data() + tab || !(count > 0) || gram.empty()) continue;
    const std::size_t spaces = static_cast<std::size_t>(std::count(gram.begin(), gram.end(), ' '));
    // For a repeated gram the first line wins, and skipping the rest here keeps it from being
    // added twice to the totals below.
    if (spaces > 2 || !m.counts_.try_emplace(std::string(gram), count).second) continue;
    if (spaces == 0) {
      m.total_ += count;
      m.vocabulary_ += 1;
    } else {
      // The context is all but the last word: a count of 3 for "in the end" adds 3 to the total of
      // "in the" and 1 to its types.
      Context& c = m.contexts_[std::string(gram.substr(0, gram.rfind(' ')))];
      c.total += count;
      c.types += 1;
    }
  }
  return m;
}

std::string_view SentenceEndModel::known(std::string_view word) const {
  return counts_.contains(std::string(word)) ? word : kUnknown;
}

// Add-one over the vocabulary, so that no word is impossible.
double SentenceEndModel::unigram(std::string_view w) const {
  auto it = counts_.find(std::string(w));
  // The extra 1 in the divisor is the share of a word without a count, so the listed words and
  // that one together sum to 1.
  return ((it == counts_.end() ? 0 : it->second) + 1) / (total_ + vocabulary_ + 1);
}

// Witten-Bell: a context followed by many different words leaves more of its
// probability to the shorter context.
double SentenceEndModel::interpolated(const std::string& context, const std::string& gram,
                                      double lower) const {
  auto c = contexts_.find(context);
  if (c == contexts_.end()) return lower;
  auto g = counts_.find(gram);
  const double seen = g == counts_.end() ? 0 : g->second;
  // With total 8, types 2 and lower 0.1, a gram seen 3 times gets (3 + 0.2) / 10 = 0.32 and an
  // unseen one 0.02.
  return (seen + c->second.types * lower) / (c->second.total + c->second.types);
}

double SentenceEndModel::log_prob(std::string_view a, std::string_view b, std::string_view w) const {
  // Rare words must be mapped before the grams are joined, since the joined strings are the lookup
  // keys.
  a = known(a), b = known(b), w = known(w);
  const double p1 = unigram(w);
  const std::string bw = joined(b, w);
  const double p2 = interpolated(std::string(b), bw, p1);
  const double p3 = interpolated(joined(a, b), joined(a, bw), p2);
  return std::log(p3);
}

double SentenceEndModel::log_prob(std::string_view b, std::string_view w) const {
  b = known(b), w = known(w);
  return std::log(interpolated(std::string(b), joined(b, w), unigram(w)));
}

double SentenceEndModel::log_prob(std::string_view w) const { return std::log(unigram(known(w))); }

// Two states at each gap: no end (0) or an end (1). Which one the gap before
// took decides what the next word is read after: the word before it, or an
// end. The first word opens a sentence.
std::vector<double> SentenceEndModel::end_probabilities(const std::vector<std::string>& words,
                                                        const std::vector<double>& gap_evidence) const {
  const std::size_t n = words.size();
  if (n < 2) return {};
  const std::size_t gaps = n - 1;
  // step[i][s][t]: from state s at gap i-1 to state t at gap i.
  std::vector<std::array<std::array<double, 2>, 2>> step(gaps);
  for (std::size_t i = 0; i < gaps; ++i) {
    for (int s = 0; s < 2; ++s) {
      const std::string_view before = i == 0 || s == 1 ? kEnd : std::string_view(words[i - 1]);
      step[i][s][0] = log_prob(before, words[i], words[i + 1]);
      // An end costs two factors, the end itself and then the next word read after it. Evidence is
      // a ratio of end to no end, so it goes on this branch alone; a gap without an entry counts
      // as 0.
      step[i][s][1] = log_prob(before, words[i], kEnd) + log_prob(words[i], kEnd, words[i + 1]) +
                      (i < gap_evidence.size() ? gap_evidence[i] : 0);
    }
  }
  // The closing end after the last word, read after the last gap's state.
  std::array<double, 2> closing{};
  for (int s = 0; s < 2; ++s)
    closing[s] = log_prob(s == 1 || n < 2 ? kEnd : std::string_view(words[n - 2]), words[n - 1], kEnd);

  // forward[i][t] covers everything up to and including the step into gap i, backward[i][s]
  // everything after it, so their sum counts each step once.
  std::vector<std::array<double, 2>> forward(gaps), backward(gaps);
  for (std::size_t i = 0; i < gaps; ++i)
    for (int t = 0; t < 2; ++t)
      forward[i][t] = i == 0 ? step[0][1][t]  // before the first word: an end
                             : log_add(forward[i - 1][0] + step[i][0][t], forward[i - 1][1] + step[i][1][t]);
  for (std::size_t i = gaps; i-- > 0;)
    for (int s = 0; s < 2; ++s)
      backward[i][s] = i + 1 == gaps ? closing[s]
                                     : log_add(step[i + 1][s][0] + backward[i + 1][0],
                                               step[i + 1][s][1] + backward[i + 1][1]);
  std::vector<double> out(gaps);
  for (std::size_t i = 0; i < gaps; ++i) {
    const double yes = forward[i][1] + backward[i][1];
    const double no = forward[i][0] + backward[i][0];
    // The total over all readings cancels out, leaving only the difference: equal sums give 0.5,
    // and a lead of ln 3 for an end gives 1 / (1 + 1/3) = 0.75.
    out[i] = 1 / (1 + std::exp(no - yes));
  }
  return out;
}

}  // namespace localbackend::language

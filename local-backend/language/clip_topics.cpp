#include "language/clip_topics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/unicode.h"
#include "language/term_vectors.h"
#include "language/text_tiling.h"
#include "language/text_units.h"
#include "language/quoted_words.h"
#include "language/topic_segments.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kNoGap = static_cast<std::size_t>(-1);

// Units [first, last).
struct Span {
  std::size_t first = 0;
  std::size_t last = 0;
};

struct Transcript {
  std::vector<Token> tokens;
  std::vector<Unit> units;
  bool sentences = false;
  UnitTerms terms;
  GapProfile profile;
  double deepest = 0;
  std::vector<bool> paragraph;  // a long pause before the unit

  // A long pause is evidence of a new subject as strong as the words'
  // sharpest change: together they outweigh either alone.
  static constexpr double kParagraphWeight = 1.0;

  std::size_t words(Span s) const { return units[s.last - 1].last - units[s.first].first; }
  // How sharp the boundary before `unit` is, in [0, 1]; 0 at either end.
  double depth_before(std::size_t unit) const {
    if (unit == 0 || unit >= units.size()) return 0;
    const double words = deepest > 0 ? profile.depths[unit - 1] / deepest : 0.0;
    return words + (paragraph[unit] ? kParagraphWeight : 0.0);
  }
  double cohesion(Span s) const {
    if (s.last - s.first < 2) return 0;
    double sum = 0;
    for (std::size_t g = s.first; g + 1 < s.last; ++g) sum += profile.scores[g];
    return sum / static_cast<double>(s.last - s.first - 1);
  }
};

// The deepest boundary inside `s` that leaves at least `min_words` on both
// sides; on a tie the one nearer the middle. kNoGap when there is none.
std::size_t deepest_inner_gap(const Transcript& t, Span s, double min_words) {
  std::size_t best = kNoGap;
  double best_depth = -1, best_off_middle = 0;
  const double middle = static_cast<double>(t.units[s.first].first + t.units[s.last - 1].last) / 2;
  for (std::size_t u = s.first + 1; u < s.last; ++u) {
    if (static_cast<double>(t.words({s.first, u})) < min_words ||
        static_cast<double>(t.words({u, s.last})) < min_words)
      continue;
    const double depth = t.depth_before(u);
    const double off_middle = std::abs(static_cast<double>(t.units[u].first) - middle);
    if (depth > best_depth + 1e-12 || (std::abs(depth - best_depth) <= 1e-12 && off_middle < best_off_middle)) {
      best = u;
      best_depth = depth;
      best_off_middle = off_middle;
    }
  }
  return best;
}

// Halves `s` at its deepest inner boundary, keeping both halves at least
// `min_words` long when it can; false for a single unit.
bool split_in_two(const Transcript& t, std::vector<Span>& spans, std::size_t index, double min_words) {
  const Span s = spans[index];
  if (s.last - s.first < 2) return false;
  std::size_t at = deepest_inner_gap(t, s, min_words);
  if (at == kNoGap) at = deepest_inner_gap(t, s, 0);
  spans[index] = {s.first, at};
  spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(index) + 1, Span{at, s.last});
  return true;
}

// A unit that shares no word with the units before it in its segment
// ("So, now the next thing.") opens the next segment rather than closing
// this one: speakers announce a subject before they talk about it. A
// closing sentence that names the subject again ("A small garden can feed
// a whole family") shares a word with the segment, if not with the last
// few sentences, and stays.
void move_openers_forward(const Transcript& t, std::vector<Span>& spans) {
  BlockComparer compare(t.terms);
  for (std::size_t i = 1; i < spans.size(); ++i) {
    Span& before = spans[i - 1];
    // A boundary at a long pause stays: the speaker paused to change subject.
    while (before.last - before.first >= 2 && !t.paragraph[spans[i].first]) {
      const std::size_t unit = before.last - 1;
      if (compare.similarity(before.first, unit, unit, unit + 1) > 0) break;
      --before.last;
      --spans[i].first;
    }
  }
}

// Topic segments brought to a clip's length: long ones split at their
// deepest inner boundary, then short ones merged into the neighbour across
// the weaker boundary. `joined_at` holds the boundaries the merging took
// out: a segment holding one may run across a change of subject.
struct FittedSegments {
  std::vector<Span> spans;
  std::vector<std::size_t> joined_at;
};

FittedSegments fitted_segments(const Transcript& t, double min_words, double max_words) {
  std::vector<std::size_t> joined_at;
  std::vector<std::size_t> starts = snapped_to_paragraphs(topic_boundaries(t.terms, 0), t.paragraph);
  // Every long pause is a place a clip may start or end: a clip held
  // between two of them keeps to one subject even where the words did not
  // show the change. Short pieces are joined again below, across the weaker
  // boundary.
  for (std::size_t u = 1; u < t.paragraph.size(); ++u)
    if (t.paragraph[u]) starts.push_back(u);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  starts.insert(starts.begin(), 0);
  starts.push_back(t.units.size());
  std::vector<Span> spans;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) spans.push_back({starts[i], starts[i + 1]});

  for (std::size_t i = 0; i < spans.size();) {
    if (static_cast<double>(t.words(spans[i])) > max_words && split_in_two(t, spans, i, min_words)) continue;
    ++i;
  }
  while (spans.size() > 1) {
    std::size_t shortest = kNoGap;
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (static_cast<double>(t.words(spans[i])) < min_words &&
          (shortest == kNoGap || t.words(spans[i]) < t.words(spans[shortest])))
        shortest = i;
    if (shortest == kNoGap) break;
    const bool has_left = shortest > 0, has_right = shortest + 1 < spans.size();
    const bool into_left =
        has_left && (!has_right || t.depth_before(spans[shortest].first) <= t.depth_before(spans[shortest].last));
    const std::size_t keep = into_left ? shortest - 1 : shortest;
    joined_at.push_back(spans[keep + 1].first);
    spans[keep] = {spans[keep].first, spans[keep + 1].last};
    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(keep) + 1);
  }
  move_openers_forward(t, spans);
  return {std::move(spans), std::move(joined_at)};
}

// The mean depth of the segment's boundaries inside the text, plus its
// cohesion.
double score(const Transcript& t, Span s) {
  std::vector<double> edges;
  if (s.first > 0) edges.push_back(t.depth_before(s.first));
  if (s.last < t.units.size()) edges.push_back(t.depth_before(s.last));
  const double edge = edges.empty() ? 0.0 : std::accumulate(edges.begin(), edges.end(), 0.0) / static_cast<double>(edges.size());
  return edge + t.cohesion(s);
}

// All segments, after the longest were halved until there are `wanted`,
// and which of them make the passages: the best-scoring `wanted`, in order.
// Where at most half of them are wanted (a few clips of a talk), those
// holding a boundary the merging took out come last: a subject shorter than
// a clip was joined to its neighbour there, and a clip of the pair would
// run across the change of subject. Where most are wanted, the passages
// cover the talk and such a segment's own start is worth keeping.
struct Choice {
  std::vector<Span> spans;
  std::vector<std::size_t> picked;
};

Choice chosen_passages(const Transcript& t, FittedSegments fitted, std::size_t wanted, double min_words) {
  std::vector<Span> spans = std::move(fitted.spans);
  while (spans.size() < wanted) {
    std::size_t longest = kNoGap;
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (spans[i].last - spans[i].first > 1 && (longest == kNoGap || t.words(spans[i]) > t.words(spans[longest])))
        longest = i;
    if (longest == kNoGap || !split_in_two(t, spans, longest, min_words)) break;
  }
  Choice c;
  c.picked.resize(spans.size());
  std::iota(c.picked.begin(), c.picked.end(), 0);
  if (spans.size() > wanted) {
    const bool few = wanted * 2 <= spans.size();
    std::vector<std::pair<bool, double>> rank;  // (one subject, score)
    for (const Span& s : spans) {
      const bool joined = std::any_of(fitted.joined_at.begin(), fitted.joined_at.end(),
                                      [&](std::size_t u) { return u > s.first && u < s.last; });
      rank.push_back({!(few && joined), score(t, s)});
    }
    std::stable_sort(c.picked.begin(), c.picked.end(),
                     [&](std::size_t a, std::size_t b) { return rank[a] > rank[b]; });
    c.picked.resize(wanted);
    std::sort(c.picked.begin(), c.picked.end());
  }
  c.spans = std::move(spans);
  return c;
}

// Without sentence marks, units are runs of words that may straddle the
// change of topic: the boundary before `unit` moves, within half a unit on
// either side, to the word where the words before it best belong with the
// segment before and the words after it with the segment after (tokens
// [left_from, right_to), at most kContext of them each side). Returns a
// token index.
std::size_t refined_start(const Transcript& t, std::size_t unit, std::size_t left_from, std::size_t right_to) {
  constexpr std::size_t kContext = 400;
  const Unit& before = t.units[unit - 1];
  const Unit& after = t.units[unit];
  const std::size_t at = after.first;
  const std::size_t lo = at - (before.last - before.first - 1) / 2;
  const std::size_t hi = at + (after.last - after.first - 1) / 2;
  left_from = std::max(left_from, lo > kContext ? lo - kContext : 0);
  right_to = std::min(right_to, hi + kContext);
  // +1 for each word after the range a token shares, -1 for each before it.
  auto leaning = [&](std::size_t token) {
    const std::uint32_t term = t.terms.token_terms[token];
    if (term == UnitTerms::kNoTerm) return 0;
    int lean = 0;
    for (std::size_t k = left_from; k < lo; ++k) lean -= t.terms.token_terms[k] == term;
    for (std::size_t k = hi; k < right_to; ++k) lean += t.terms.token_terms[k] == term;
    return lean;
  };
  std::vector<int> lean;
  for (std::size_t k = lo; k < hi; ++k) lean.push_back(leaning(k));
  // fit(p) = -sum(lean before p) + sum(lean from p on), over the range.
  const int total = std::accumulate(lean.begin(), lean.end(), 0);
  int before_p = 0;
  std::size_t best = at;
  int best_fit = total - 2 * std::accumulate(lean.begin(), lean.begin() + static_cast<std::ptrdiff_t>(at - lo), 0);
  for (std::size_t p = lo; p <= hi; ++p) {
    const int fit = total - 2 * before_p;
    const auto distance = [&](std::size_t q) { return q > at ? q - at : at - q; };
    if (fit > best_fit || (fit == best_fit && distance(p) < distance(best))) {
      best_fit = fit;
      best = p;
    }
    if (p < hi) before_p += lean[p - lo];
  }
  return best;
}

// ---- Quoting passages so that the program finds them again ----

constexpr std::size_t kShortestQuote = 4;
// How many opening sentences a passage gives up at most for a start the
// program finds.
constexpr std::size_t kMostSentencesSkipped = 2;
constexpr std::size_t kLongestQuote = 12;

// Words [a, b] of a passage, quoted by its first words (found from `from` on)
// and last words (found after its first word). False when the first words
// are found whole earlier too, however long: the program would start the
// clip there.
bool quote(const std::vector<QuotedWord>& words, std::size_t from, std::size_t a, std::size_t b, ClipTopic& topic) {
  std::vector<std::size_t> q;
  for (std::size_t k = kShortestQuote; k <= kLongestQuote; ++k) {
    q.clear();
    for (std::size_t i = a; i <= b && q.size() < k; ++i)
      if (!words[i].key.empty()) q.push_back(i);
    if (!found_before(words, q, from, a) || q.size() < k) break;
  }
  const bool unique = q.empty() || !found_before(words, q, from, a);
  topic.first_words = quote_text(words, a, q.empty() ? a : q.back());
  for (std::size_t k = kShortestQuote; k <= kLongestQuote; ++k) {
    q.clear();
    for (std::size_t i = b; i > a && q.size() < k; --i)
      if (!words[i].key.empty()) q.insert(q.begin(), i);
    if (q.empty() || !found_before(words, q, a + 1, q.front()) || q.size() < k) break;
  }
  topic.last_words = quote_text(words, q.empty() ? b : q.front(), b);
  return unique;
}

// The word holding byte `at`.
std::size_t word_at(const std::vector<QuotedWord>& words, std::size_t at) {
  auto it = std::upper_bound(words.begin(), words.end(), at,
                             [](std::size_t byte, const QuotedWord& w) { return byte < w.begin; });
  return it == words.begin() ? 0 : static_cast<std::size_t>(it - words.begin()) - 1;
}

// Very short sentences ("Yes. Right. Okay.") make many units that share
// little: past kMostUnits, neighbours are joined until each unit holds its
// share of the words, which bounds the segmenter's time and keeps every
// boundary at a sentence end.
constexpr std::size_t kMostUnits = 2000;

std::vector<Unit> joined_short_units(std::vector<Unit> units, std::size_t tokens) {
  if (units.size() <= kMostUnits) return units;
  const std::size_t least = (tokens + kMostUnits - 1) / kMostUnits;
  std::vector<Unit> out;
  for (const Unit& u : units) {
    if (!out.empty() && out.back().last - out.back().first < least) {
      out.back().last = u.last;
      out.back().end = u.end;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

}  // namespace

std::vector<ClipTopic> clip_topics(std::string_view text, std::size_t wanted, const ClipLength& length) {
  std::vector<ClipTopic> out;
  Transcript t;
  t.tokens = tokenize(text);
  if (t.tokens.empty() || wanted == 0) return out;
  t.sentences = has_sentence_marks(text, t.tokens);
  t.units = joined_short_units(units_of(text, t.tokens), t.tokens.size());
  t.paragraph = paragraph_starts(text, t.units);
  t.terms = unit_term_vectors(t.tokens, t.units);
  t.profile = gap_profile(t.terms, kTilingBlock);
  if (!t.profile.depths.empty()) t.deepest = *std::max_element(t.profile.depths.begin(), t.profile.depths.end());

  const double min_words = length.min_seconds * length.words_per_second;
  const double max_words = length.max_seconds * length.words_per_second;
  const Choice choice = chosen_passages(t, fitted_segments(t, min_words, max_words), wanted, min_words);
  const std::vector<Span>& spans = choice.spans;
  auto first_token_of = [&](std::size_t i) { return t.units[spans[i].first].first; };
  auto end_token_of = [&](std::size_t i) { return t.units[spans[i].last - 1].last; };

  const std::vector<QuotedWord> words = quoted_words(text);
  std::size_t from = 0;  // where the program looks for the next passage
  for (std::size_t i : choice.picked) {
    const Span& s = spans[i];
    std::size_t first_token = first_token_of(i);
    std::size_t last_token = end_token_of(i);  // past the end
    if (!t.sentences) {
      if (i > 0) first_token = refined_start(t, s.first, first_token_of(i - 1), end_token_of(i));
      if (i + 1 < spans.size()) last_token = refined_start(t, s.last, first_token_of(i), end_token_of(i + 1));
    }
    ClipTopic topic;
    topic.end = t.sentences ? t.units[s.last - 1].end : t.tokens[last_token - 1].end;
    const std::size_t b0 = word_at(words, t.tokens[last_token - 1].begin);
    // A passage whose opening words the program would find a few words
    // earlier ("...feed the whole family. The old train station", matched
    // from the first "the") starts at its next sentence instead, so that
    // the clip still starts at a sentence and inside its topic.
    std::size_t a = 0, b = 0;
    for (std::size_t u = s.first;; ++u) {
      topic.begin = u == s.first ? t.tokens[first_token].begin : t.units[u].begin;
      a = std::max(from, word_at(words, topic.begin));
      b = b0;
      while (a < b && words[a].key.empty()) ++a;
      while (b > a && words[b].key.empty()) --b;
      if (a > b || a >= words.size()) break;
      const bool later_start_left = t.sentences && u + 1 < s.last && u < s.first + kMostSentencesSkipped &&
                                    t.words({u + 1, s.last}) >= min_words;
      if (quote(words, from, a, b, topic) || !later_start_left) break;
    }
    if (a > b || a >= words.size()) continue;
    out.push_back(std::move(topic));
    from = b + 1;
  }
  return out;
}

}  // namespace localbackend::language

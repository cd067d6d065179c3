// A video's title from the whole video. The ranking of keyphrases leans on
// the words said early, so the best title of a talk of several subjects
// names its first subject only. Here a talk the segmenter finds several
// subjects in keeps that title only where its words are said across most
// of the talk; otherwise it is titled by the best phrases of its two
// longest subjects side by side.

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "language/keyphrases.h"
#include "language/language_detect.h"
#include "language/titles.h"
#include "language/topic_segments.h"
#include "language/word_roles.h"
#include "language/written_text.h"

namespace localbackend::language {
namespace {

// Titles of the whole text looked through for one that speaks of most of
// it, and the keyphrases whose words count for that.
constexpr std::size_t kCandidates = 12;
constexpr std::size_t kTalkPhrases = 12;
constexpr std::size_t kSegmentPhrases = 4;
// The best phrases, one of whose words said across the subjects is needed
// to tell one subject cut in parts.
constexpr std::size_t kTopPhrases = 3;
// A title speaks of the video when the subjects its words are said in hold
// at least this share of the words: a word said in passing in a second
// subject leaves it a title of one.
constexpr double kSpanningShare = 0.6;

struct TalkReading {
  std::string language;
  std::vector<Token> tokens;
  std::vector<Unit> units;
  std::vector<std::string> keys;
  std::vector<TopicSegment> segments;
  std::vector<std::size_t> segment_of;  // a token's segment
};

std::size_t words_in(const TalkReading& r, const TopicSegment& s) {
  return r.units[s.last - 1].last - r.units[s.first].first;
}

// Where `keys` occur in a row among `within`.
std::vector<std::size_t> found(const std::vector<std::string>& within,
                               const std::vector<std::string>& keys) {
  std::vector<std::size_t> out;
  if (keys.empty()) return out;
  for (std::size_t i = 0; i + keys.size() <= within.size(); ++i)
    if (std::equal(keys.begin(), keys.end(), within.begin() + static_cast<std::ptrdiff_t>(i)))
      out.push_back(i);
  return out;
}

std::vector<std::string> keys_of(std::string_view text, std::string_view language) {
  std::vector<std::string> out;
  for (const Token& t : tokenize(text)) out.push_back(word_key(t.lower, language));
  return out;
}

// The subjects where any of `keys` is said, and the share of the text's
// words they hold.
struct Reach {
  std::size_t subjects = 0;
  double share = 0;
};
Reach reach(const TalkReading& r, const std::vector<std::string>& keys) {
  std::set<std::size_t> in;
  for (const std::string& key : keys)
    for (std::size_t at : found(r.keys, {key})) in.insert(r.segment_of[at]);
  std::size_t words = 0;
  for (std::size_t s : in) words += words_in(r, r.segments[s]);
  return {in.size(), static_cast<double>(words) / static_cast<double>(r.tokens.size())};
}

// How much of the text the title speaks of: the reach of its words that
// are words of the text's keyphrases (its "large" or "made" says nothing).
double coverage(const TalkReading& r, std::string_view title, const std::set<std::string>& phrase_keys) {
  std::vector<std::string> keys;
  for (std::string& key : keys_of(title, r.language))
    if (phrase_keys.count(key)) keys.push_back(std::move(key));
  return reach(r, keys).share;
}

// Whether the talk is one subject the segmenter cut in parts ("delta" and
// "land" in both halves of a talk on deltas): at least two words of its
// keyphrases, one of them a word of its best phrases, are each said in
// several subjects that together hold the spanning share of its words. A
// single such word is often a common one two subjects share ("move").
bool said_across(const TalkReading& r, const std::vector<Keyphrase>& phrases) {
  std::set<std::string> across;
  bool top = false;
  for (std::size_t rank = 0; rank < phrases.size(); ++rank)
    for (const std::string& key : phrases[rank].keys) {
      if (across.count(key)) continue;
      const Reach reached = reach(r, {key});
      if (reached.subjects < 2 || reached.share < kSpanningShare) continue;
      across.insert(key);
      top = top || rank < kTopPhrases;
    }
  return top && across.size() >= 2;
}

// A name keeps its capital inside a title ("Mainz"); any other word loses
// the one a sentence start gave it ("Chess").
std::string as_inner(const TalkReading& r, const Keyphrase& p) {
  if (p.keys.empty()) return p.text;
  std::vector<bool> starts(r.tokens.size(), false);
  for (const Unit& u : r.units)
    if (u.first < u.last) starts[u.first] = true;
  for (std::size_t at : found(r.keys, p.keys))
    if (r.tokens[at].capitalised && !starts[at]) return p.text;
  const auto words = base::text::split_white_space(p.text);
  if (words.empty()) return p.text;
  return base::text::to_lower(words.front()) + p.text.substr(words.front().size());
}

// The best phrases of the two longest subjects, "first: second" in the order
// they are said; empty when no two fit the shape.
std::string joined(const TalkReading& r, std::string_view text, const TitleShape& shape) {
  std::vector<std::size_t> order(r.segments.size());
  for (std::size_t s = 0; s < order.size(); ++s) order[s] = s;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return words_in(r, r.segments[a]) > words_in(r, r.segments[b]);
  });
  std::size_t first = std::min(order[0], order[1]), second = std::max(order[0], order[1]);
  auto phrases_of = [&](std::size_t s) {
    const Unit& a = r.units[r.segments[s].first];
    const Unit& b = r.units[r.segments[s].last - 1];
    const std::string_view part = text.substr(a.begin, b.end - a.begin);
    return keyphrases(part, r.language, kSegmentPhrases);
  };
  // A phrase of two words or more says more of its subject than one word.
  auto longer_first = [](std::vector<Keyphrase> phrases) {
    std::stable_partition(phrases.begin(), phrases.end(), [](const Keyphrase& p) { return p.keys.size() > 1; });
    return phrases;
  };
  const auto one = longer_first(phrases_of(first)), two = longer_first(phrases_of(second));
  for (const Keyphrase& a : one)
    for (const Keyphrase& b : two) {
      std::set<std::string> keys(a.keys.begin(), a.keys.end());
      if (std::any_of(b.keys.begin(), b.keys.end(), [&](const auto& k) { return keys.count(k); }))
        continue;
      std::string title = upper_first(a.text) + ": " + as_inner(r, b);
      if (base::text::split_white_space(title).size() <= shape.max_words &&
          base::text::count_chars(title) <= shape.max_chars)
        return title;
    }
  return {};
}

}  // namespace

std::string video_title_for(std::string_view text) {
  const TitleShape shape;
  const std::vector<std::string> candidates = title_candidates(text, "", shape, kCandidates);
  if (candidates.empty()) return {};
  TalkReading r;
  r.tokens = tokenize(text);
  r.units = units_of(text, r.tokens);
  if (r.units.empty()) return candidates.front();
  r.segments = segment_topics(text, r.tokens, r.units);
  if (r.segments.size() < 2) return candidates.front();
  r.language = detect_language(text, r.tokens);
  for (const Token& t : r.tokens) r.keys.push_back(word_key(t.lower, r.language));
  r.segment_of.assign(r.tokens.size(), 0);
  for (std::size_t s = 0; s < r.segments.size(); ++s)
    for (std::size_t i = r.units[r.segments[s].first].first; i < r.units[r.segments[s].last - 1].last;
         ++i)
      r.segment_of[i] = s;

  const std::vector<Keyphrase> phrases = keyphrases(text, r.tokens, r.units, r.language, kTalkPhrases);
  std::set<std::string> phrase_keys;
  for (const Keyphrase& p : phrases) phrase_keys.insert(p.keys.begin(), p.keys.end());
  std::vector<double> covers;
  for (const std::string& title : candidates) covers.push_back(coverage(r, title, phrase_keys));
  // The best title of the whole text where the talk keeps to one subject
  // or that title speaks of most of it; otherwise the two longest subjects
  // side by side, or the title that speaks of the most.
  if (said_across(r, phrases) || covers.front() >= kSpanningShare) return candidates.front();
  if (std::string title = joined(r, text, shape); !title.empty()) return title;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (covers[i] >= kSpanningShare) return candidates[i];
  return candidates[static_cast<std::size_t>(std::max_element(covers.begin(), covers.end()) -
                                             covers.begin())];
}

}  // namespace localbackend::language

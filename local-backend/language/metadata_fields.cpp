#include "language/metadata_fields.h"

#include <algorithm>

#include "base/unicode.h"
#include "language/central_sentences.h"
#include "language/keyphrases.h"
#include "language/language_detect.h"
#include "language/median.h"
#include "language/quoted_words.h"
#include "language/titles.h"
#include "language/topic_segments.h"
#include "language/word_roles.h"
#include "language/written_text.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kStartWords = 8;
constexpr std::size_t kTitleChoices = 6;

// The word where the program places a chapter starting at byte `begin`: its
// first word, or one of the next two when the program would find the first
// words earlier (the same first word a few words before, in the chapter
// before), a word late rather than inside the chapter before.
std::size_t start_word(const std::vector<QuotedWord>& words, std::size_t begin, std::size_t from) {
  auto it = std::lower_bound(words.begin(), words.end(), begin,
                             [](const QuotedWord& w, std::size_t byte) { return w.begin < byte; });
  const std::size_t first = static_cast<std::size_t>(it - words.begin());
  constexpr std::size_t kMostWordsLate = 2;
  for (std::size_t a = first; a < words.size() && a <= first + kMostWordsLate; ++a) {
    std::vector<std::size_t> quote;
    for (std::size_t i = a; i < words.size() && quote.size() < kStartWords; ++i)
      if (!words[i].key.empty()) quote.push_back(i);
    if (quote.empty() || words[a].key.empty()) continue;
    if (!found_before(words, quote, std::min(from, a), a)) return a;
  }
  return first;
}

std::string first_words(std::string_view text, std::size_t n) {
  std::string out;
  const auto words = base::text::split_white_space(text);
  for (std::size_t i = 0; i < words.size() && i < n; ++i)
    out += (i ? " " : "") + std::string(words[i]);
  return out;
}

// How many of a subject's most central sentences the summary weighs by how
// surely they are whole.
constexpr std::size_t kCloseRivals = 5;

// A sentence of fewer words than this share of the text's usual (median)
// sentence is short. In a transcript most short sentences are pieces of
// one, cut at a pause inside it; whole ones are seldom that short.
constexpr double kShortOfUsual = 0.6;

// The least room a subject's first sentence gets within the summary: about
// one spoken sentence of usual length. An even share of 350 characters
// among five subjects would leave each 70, room for the short pieces alone.
constexpr std::size_t kRoomForASentence = 120;

std::vector<bool> short_units(const std::vector<Unit>& units) {
  std::vector<std::size_t> lengths;
  for (const Unit& u : units) lengths.push_back(u.last - u.first);
  const double least = kShortOfUsual * median_of(lengths);
  std::vector<bool> out;
  for (std::size_t words : lengths) out.push_back(static_cast<double>(words) < least);
  return out;
}

// In a transcript, a sentence's ends are only as sure as the pauses and
// words that placed them. A short one is likely a piece of a sentence cut
// at a pause inside it. One opening a paragraph began after a long pause,
// one closing a paragraph ended at one, while one between short gaps may be
// two sentences run together or half of one. Among each subject's few most
// central sentences, those of a usual length come first, then those with
// more paragraph ends (the more central first among equals).
void prefer_whole_sentences(std::string_view text, const std::vector<Unit>& units,
                            const std::vector<bool>& short_unit,
                            std::vector<std::vector<std::size_t>>& per_segment) {
  const std::vector<bool> paragraph = paragraph_starts(text, units);
  // A text without paragraph breaks tells nothing of its pauses.
  const bool breaks = std::find(paragraph.begin() + std::min<std::size_t>(1, paragraph.size()),
                                paragraph.end(), true) != paragraph.end();
  auto sure_ends = [&](std::size_t u) {
    return breaks ? int{paragraph[u]} + int{u + 1 == units.size() || paragraph[u + 1]} : 0;
  };
  auto wholeness = [&](std::size_t u) { return std::make_pair(!short_unit[u], sure_ends(u)); };
  for (auto& candidates : per_segment) {
    const auto head_end = candidates.begin() + static_cast<std::ptrdiff_t>(std::min(kCloseRivals, candidates.size()));
    std::stable_sort(candidates.begin(), head_end,
                     [&](std::size_t a, std::size_t b) { return wholeness(a) > wholeness(b); });
  }
}

}  // namespace

std::string summary_of(std::string_view text, std::size_t max_chars) {
  const std::vector<Token> tokens = tokenize(text);
  if (tokens.empty() || max_chars == 0) return {};
  const std::string language = detect_language(text, tokens);
  const std::vector<Unit> units = units_of(text, tokens);
  const std::vector<bool> fillers = filler_flags(tokens, language);
  auto sentence = [&](std::size_t u) {
    return as_sentence(without_fillers(text, tokens, units[u], fillers));
  };
  const std::vector<std::size_t> ranked = central_units(tokens, units, language, units.size());
  // The video's subjects in turn, longest first: each one's most central
  // sentence before a second from any, so that a summary speaks of more
  // than the subject that has the most words.
  std::vector<TopicSegment> segments = segment_topics(text, tokens, units);
  std::stable_sort(segments.begin(), segments.end(), [&](const TopicSegment& a, const TopicSegment& b) {
    return units[a.last - 1].last - units[a.first].first > units[b.last - 1].last - units[b.first].first;
  });
  std::vector<std::vector<std::size_t>> per_segment(segments.size());
  for (std::size_t u : ranked)
    for (std::size_t s = 0; s < segments.size(); ++s)
      if (u >= segments[s].first && u < segments[s].last) per_segment[s].push_back(u);
  const std::vector<bool> short_unit = short_units(units);
  prefer_whole_sentences(text, units, short_unit, per_segment);
  std::vector<std::size_t> chosen;
  std::size_t used = 0;
  auto take = [&](std::size_t u, std::size_t most) {
    const std::size_t length = base::text::count_chars(sentence(u)) + (chosen.empty() ? 0 : 1);
    if (length <= 1 || length > most || used + length > max_chars ||
        std::find(chosen.begin(), chosen.end(), u) != chosen.end())
      return false;
    used += length;
    chosen.push_back(u);
    return true;
  };
  // First each subject's most central sentence within its share of the
  // length, so that one long sentence does not crowd out the others.
  const std::size_t share = std::max(max_chars / std::max<std::size_t>(1, segments.size()),
                                     std::min(max_chars, kRoomForASentence));
  for (const auto& candidates : per_segment)
    for (std::size_t u : candidates)
      if (take(u, share)) break;
  for (std::size_t round = 0; round < units.size(); ++round) {
    bool any = false;
    for (const auto& candidates : per_segment) {
      if (round >= candidates.size()) continue;
      any = true;
      // More sentences only where they are likely whole.
      if (!short_unit[candidates[round]]) take(candidates[round], max_chars);
    }
    if (!any) break;
  }
  if (chosen.empty()) return cut_at_word(sentence(ranked.front()), max_chars);
  std::sort(chosen.begin(), chosen.end());
  std::string out;
  for (std::size_t u : chosen) out += (out.empty() ? "" : " ") + sentence(u);
  return out;
}

std::vector<std::string> alternative_titles(std::string_view text, std::size_t max_chars,
                                            std::size_t count) {
  TitleShape shape;
  shape.max_chars = std::min(shape.max_chars, max_chars);
  std::vector<std::string> out;
  auto add = [&](std::string title) {
    const std::string lower = base::text::to_lower(title);
    if (out.size() < count && std::none_of(out.begin(), out.end(), [&](const std::string& t) {
          return base::text::to_lower(t) == lower;
        }))
      out.push_back(std::move(title));
  };
  // One title from each subject, longest first, before a second from any,
  // so that the choices speak of the whole video; the best title of the
  // whole text would name the subject its best phrase comes from a second
  // time, so it only fills up when the subjects run short.
  const std::vector<Token> tokens = tokenize(text);
  const std::vector<Unit> units = units_of(text, tokens);
  std::vector<TopicSegment> segments =
      units.empty() ? std::vector<TopicSegment>{} : segment_topics(text, tokens, units);
  std::stable_sort(segments.begin(), segments.end(), [&](const TopicSegment& a, const TopicSegment& b) {
    return units[a.last - 1].last - units[a.first].first > units[b.last - 1].last - units[b.first].first;
  });
  std::vector<std::vector<std::string>> per_segment;
  if (segments.size() > 1)
    for (const TopicSegment& seg : segments) {
      const std::string_view part =
          text.substr(units[seg.first].begin, units[seg.last - 1].end - units[seg.first].begin);
      per_segment.push_back(title_candidates(part, "", shape, 2));
    }
  for (auto& titles : per_segment)
    for (std::string& title : titles) {
      const std::size_t before = out.size();
      add(title);
      if (out.size() > before) break;
    }
  for (std::string& title : title_candidates(text, "", shape, count)) add(std::move(title));
  for (auto& titles : per_segment)
    for (std::string& title : titles) add(std::move(title));
  return out;
}

std::vector<Chapter> chapters_of(std::string_view text, std::size_t min_count,
                                 std::size_t max_count, std::size_t max_title_chars) {
  const std::vector<Token> tokens = tokenize(text);
  if (tokens.empty()) return {};
  const std::string language = detect_language(text, tokens);
  const std::vector<Unit> units = units_of(text, tokens);
  // One chapter a subject the words and pauses show, within the bounds asked.
  std::vector<TopicSegment> segments = segment_topics(text, tokens, units);
  // A long pause is evidence of a new subject. Where the words part fewer
  // subjects than the speaker paused long, and the pauses are few enough
  // for a chapter each, each pause starts one: the words find their
  // boundaries at such pauses only, and miss the changes whose words
  // overlap.
  const std::vector<bool> paragraph = paragraph_starts(text, units);
  std::vector<std::size_t> pauses;
  for (std::size_t u = 1; u < paragraph.size(); ++u)
    if (paragraph[u]) pauses.push_back(u);
  if (!pauses.empty() && pauses.size() + 1 > segments.size() && pauses.size() + 1 <= max_count) {
    segments.clear();
    pauses.insert(pauses.begin(), 0);
    pauses.push_back(units.size());
    for (std::size_t k = 0; k + 1 < pauses.size(); ++k) segments.push_back({.first = pauses[k], .last = pauses[k + 1]});
  }
  const std::size_t wanted = std::clamp(segments.size(), min_count, std::max(min_count, max_count));
  if (wanted != segments.size()) segments = segment_topics(text, tokens, units, wanted);
  std::vector<Chapter> out;
  TitleShape shape;
  shape.max_chars = std::min(shape.max_chars, max_title_chars);
  const std::vector<QuotedWord> words = quoted_words(text);
  std::size_t search_from = 0;  // where the program looks for the next chapter
  for (const TopicSegment& s : segments) {
    if (s.first >= s.last || s.last > units.size()) continue;
    // The first chapter starts where the text does, as the caller checks.
    const std::size_t begin = out.empty() ? 0 : units[s.first].begin;
    const std::string_view part = text.substr(begin, units[s.last - 1].end - begin);
    const std::size_t at = start_word(words, begin, search_from);
    Chapter chapter{at < words.size() ? first_words(text.substr(words[at].begin), kStartWords)
                                      : first_words(part, kStartWords),
                    ""};
    search_from = at < words.size() ? at + 1 : search_from;
    for (std::string& title : title_candidates(part, language, shape, kTitleChoices)) {
      if (std::none_of(out.begin(), out.end(),
                       [&](const Chapter& c) { return c.title == title; })) {
        chapter.title = std::move(title);
        break;
      }
    }
    if (chapter.title.empty()) chapter.title = "Part " + std::to_string(out.size() + 1);
    out.push_back(std::move(chapter));
  }
  return out;
}

std::vector<std::string> topic_names_of(std::string_view text, std::size_t count) {
  const std::vector<Token> tokens = tokenize(text);
  const std::vector<Unit> units = units_of(text, tokens);
  const std::string language = detect_language(text, tokens);
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    if (out.size() < count && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  const std::vector<TopicSegment> segments = segment_topics(text, tokens, units);
  if (segments.size() > 1)
    for (const TopicSegment& seg : segments) {
      const std::size_t begin = units[seg.first].begin, end = units[seg.last - 1].end;
      const std::string_view part = text.substr(begin, end - begin);
      const std::vector<Token> part_tokens = tokenize(part);
      for (const Keyphrase& k : keyphrases(part, part_tokens, units_of(part, part_tokens), language, 3)) {
        const std::size_t before = out.size();
        add(base::text::to_lower(k.text));
        if (out.size() > before) break;
      }
    }
  for (const std::string& tag : tags_of(text, count)) add(tag);
  return out;
}

std::vector<std::string> tags_of(std::string_view text, std::size_t count) {
  const std::vector<Token> tokens = tokenize(text);
  std::vector<std::string> out;
  for (const Keyphrase& k :
       keyphrases(text, tokens, units_of(text, tokens), detect_language(text, tokens), count))
    out.push_back(base::text::to_lower(k.text));
  return out;
}

}  // namespace localbackend::language

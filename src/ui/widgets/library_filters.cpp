/*
 * Parses a search query into terms, tests clips against them and orders those that pass. The
 * parser collects words until white space or a quote and lower-cases each term, so matching needs
 * text lowered the same way. The clip tests all end in the overload that accepts an already
 * lowered title, and sorting compares one unsigned key per clip. No state is kept between calls.
 */
#include "ui/widgets/library_filters.h"

#include <algorithm>
#include <optional>

#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

namespace term = query_term;

namespace {

bool is_quote(char32_t c) {
  // Any of the three opens or closes a phrase, so a curly opening quote may be closed by a
  // straight one.
  return c == U'"' || c == U'\u201C' || c == U'\u201D';
}

}  // namespace

void push_word_term(std::string_view word, std::vector<QueryTerm>& terms) {
  if (word.empty()) return;
  std::string lower = base::text::to_lower(word);
  if (lower.find('*') == std::string::npos) {
    // Built in place: GCC 12 reads a moved temporary variant's other
    // alternatives as uninitialised (a false -Wmaybe-uninitialized). The
    // Word is spelled out for clang 14 (the fuzz build), which does not
    // initialise an aggregate from parentheses.
    terms.emplace_back(std::in_place_type<term::Word>, term::Word{std::move(lower)});
    return;
  }
  term::Wildcard w;
  std::size_t start = 0;
  // Splits at the stars and drops empty pieces: "*foo**bar" gives "foo" and "bar". After the last
  // piece `star` is set to the size, which moves `start` past it and ends the loop.
  while (start <= lower.size()) {
    std::size_t star = lower.find('*', start);
    if (star == std::string::npos) star = lower.size();
    if (star > start) w.pieces.push_back(lower.substr(start, star - start));
    start = star + 1;
  }
  if (!w.pieces.empty()) terms.emplace_back(std::in_place_type<term::Wildcard>, std::move(w));
}

std::vector<QueryTerm> tokenize_query(std::string_view query) {
  const std::u32string q = base::text::decode(query);
  std::vector<QueryTerm> terms;
  std::u32string word;
  // May be called with nothing collected, as between two spaces: push_word_term drops an empty
  // word.
  auto flush = [&] {
    push_word_term(base::text::encode(word), terms);
    word.clear();
  };
  for (std::size_t i = 0; i < q.size(); ++i) {
    const char32_t c = q[i];
    if (base::text::is_white_space(c)) {
      flush();
    } else if (is_quote(c)) {
      flush();
      if (i + 1 == q.size()) break;  // a trailing lone quote adds nothing
      // Stays at the end of the query when no second quote follows, which tells the two cases
      // below apart.
      std::size_t close = i + 1;
      while (close < q.size() && !is_quote(q[close])) ++close;
      const std::string inner = base::text::encode(std::u32string_view(q).substr(i + 1, close - i - 1));
      if (close < q.size()) {
        if (!inner.empty()) terms.push_back(term::Phrase{base::text::to_lower(inner)});
        // The loop's increment then steps past the closing quote, so a"b c"d gives the word a, the
        // phrase "b c" and the word d.
        i = close;
      } else {
        // An unclosed quote: plain words, "*" an ordinary character.
        for (std::string_view piece : base::text::split_white_space(inner))
          terms.push_back(term::Word{base::text::to_lower(piece)});
        return terms;
      }
    } else {
      word.push_back(c);
    }
  }
  flush();
  return terms;
}

bool matches_all_terms(const std::vector<QueryTerm>& terms, std::string_view text) {
  // An empty query matches everything, here without the cost of lowering the text.
  if (terms.empty()) return true;
  return matches_all_terms_lowered(terms, base::text::to_lower(text));
}

bool matches_all_terms_lowered(const std::vector<QueryTerm>& terms, std::string_view hay) {
  for (const QueryTerm& t : terms) {
    bool found = std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, term::Wildcard>) {
            // Taking the earliest hit of each piece is enough, as it leaves the most text for the
            // pieces after it. For "a*a" the second search starts behind the first hit, so the
            // text "a" does not match.
            std::size_t from = 0;
            for (const std::string& piece : v.pieces) {
              std::size_t at = hay.find(piece, from);
              if (at == std::string::npos) return false;
              from = at + piece.size();
            }
            return true;
          } else {
            return hay.find(v.text) != std::string::npos;
          }
        },
        t);
    if (!found) return false;
  }
  return true;
}

bool clip_passes(const Clip& clip, const std::string* lowered_title, const std::vector<QueryTerm>& terms,
                 bool search_text, bool favorites_only, const Favorites& favorites) {
  if (favorites_only && !favorites.clips.contains(clip.uuid)) return false;
  if (terms.empty()) return true;
  // All terms must be found in the title, or all in the text; hits are not combined across the
  // two. A clip without a title can match by its text alone.
  if (clip.title && (lowered_title ? matches_all_terms_lowered(terms, *lowered_title)
                                   : matches_all_terms(terms, *clip.title)))
    return true;
  return search_text && matches_all_terms(terms, clip.text);
}

bool clip_passes(const Clip& clip, const std::vector<QueryTerm>& terms, bool search_text,
                 bool favorites_only, const Favorites& favorites) {
  return clip_passes(clip, nullptr, terms, search_text, favorites_only, favorites);
}

bool clip_passes_filter(const ClipEntry& entry, const std::vector<QueryTerm>& terms,
                        bool search_text, bool favorites_only, const Favorites& favorites) {
  return clip_passes(entry.clip, terms, search_text, favorites_only, favorites);
}

std::uint64_t clip_sort_key(const Clip& clip, std::uint64_t modified, ClipSort sort) {
  // Lengths are signed: the sign bit flipped keeps their order as unsigned.
  const auto length = [&] { return static_cast<std::uint64_t>(clip.end_ms - clip.start_ms) ^ (1ULL << 63); };
  switch (sort) {
    case ClipSort::DateDesc:
      // The complement reverses the order, so the latest time gets the smallest key. A
      // modification time of 0 means unknown and falls back to the creation time.
      return ~(modified != 0 ? modified : clip.created_at_unix);
    case ClipSort::DateAsc:
      return clip.created_at_unix;
    case ClipSort::DurationDesc:
      // Lengths 1000 and 2000 give 2^63 + 1000 and 2^63 + 2000; complemented, the longer clip has
      // the smaller key and goes first.
      return ~length();
    case ClipSort::DurationAsc:
      return length();
  }
  // Reached only by a value not handled above; equal keys leave a stable sort's order unchanged.
  return 0;
}

bool clip_goes_before(const Clip& a, std::uint64_t a_modified, const Clip& b, std::uint64_t b_modified,
                      ClipSort sort) {
  return clip_sort_key(a, a_modified, sort) < clip_sort_key(b, b_modified, sort);
}

void filter_sort_clips(std::vector<ClipEntry>& entries, std::string_view query, bool search_text,
                       bool favorites_only, const Favorites& favorites, ClipSort sort) {
  // The query is split once for the whole list, and dropping entries first leaves fewer to sort.
  const std::vector<QueryTerm> terms = tokenize_query(query);
  std::erase_if(entries, [&](const ClipEntry& e) {
    return !clip_passes_filter(e, terms, search_text, favorites_only, favorites);
  });
  std::stable_sort(entries.begin(), entries.end(), [&](const ClipEntry& a, const ClipEntry& b) {
    return clip_goes_before(a.clip, a.modified_unix, b.clip, b.modified_unix, sort);
  });
}

std::uint64_t file_mtime_secs(const std::filesystem::path& path) {
  std::optional<std::int64_t> secs = base::mtime_secs(path);
  return secs && *secs > 0 ? static_cast<std::uint64_t>(*secs) : 0;
}

}  // namespace tv

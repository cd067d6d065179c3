/*
 * Looks for three consecutive words that come again shortly after, comparing the triple at each
 * index i with those starting at later indexes j. triple_at builds both sides through
 * transcript_word_at, which also normalises the text, so case and outer punctuation do not hide a
 * repeat. Malformed words are skipped rather than ending the run, and the only result is log
 * lines.
 */
#include "ui/transcript/repeated_word_triples.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/log.h"
#include "base/unicode.h"

namespace tv {
namespace {

using base::json::Json;

constexpr std::int64_t kWindowMs = 8000;
constexpr std::size_t kLookAhead = 80;
constexpr int kMaxLogged = 30;

// Only the ends are stripped: "Don't," becomes "don't". With no alphanumeric at all, first is the
// end and last the beginning, so the result is empty.
std::string normalized(std::string_view w) {
  std::u32string chars = base::text::decode(base::text::trim(w));
  auto keep = [](char32_t c) { return base::text::is_alphanumeric(c); };
  auto first = std::find_if(chars.begin(), chars.end(), keep);
  auto last = std::find_if(chars.rbegin(), chars.rend(), keep).base();
  if (first >= last) return {};
  return base::text::to_lower(base::text::encode(std::u32string_view(&*first, last - first)));
}

std::optional<std::array<TripleWord, 3>> triple_at(const Json& words, std::size_t i) {
  std::array<TripleWord, 3> out;
  for (std::size_t k = 0; k < 3; ++k) {
    auto w = transcript_word_at(words, i + k);
    if (!w) return std::nullopt;
    out[k] = std::move(*w);
  }
  return out;
}

bool same_texts(const std::array<TripleWord, 3>& a, const std::array<TripleWord, 3>& b) {
  return a[0].text == b[0].text && a[1].text == b[1].text && a[2].text == b[2].text;
}

}  // namespace

std::optional<TripleWord> transcript_word_at(const Json& words, std::size_t i) {
  if (!words.is_array() || i >= words.size()) return std::nullopt;
  const Json& word = words[i];
  if (!word.is_object()) return std::nullopt;
  auto w = word.find("w");
  auto s = word.find("s");
  if (w == word.end() || !w->is_string() || s == word.end()) return std::nullopt;
  std::int64_t start = 0;
  if (s->is_number_unsigned()) {
    // The unsigned case is tested first, so a value above INT64_MAX counts as a missing word
    // instead of turning negative in the cast.
    if (s->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    start = static_cast<std::int64_t>(s->get<std::uint64_t>());
  } else if (s->is_number_integer()) {
    start = s->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  return TripleWord{normalized(w->get_ref<const std::string&>()), start};
}

void log_repeated_word_triples(const Json& words) {
  const std::size_t n = words.is_array() ? words.size() : 0;
  // Two triples that share no word need at least six words.
  if (n <= 5) {
    base::diag("diag/dup-words", "no 3-word repeats within 8s in {} words", n);
    return;
  }
  int count = 0;
  for (std::size_t i = 0; i + 5 < n && count < kMaxLogged; ++i) {
    const auto a = triple_at(words, i);
    if (!a) continue;
    // j stops before n - 2 so that j + 2 is still a word: with n = 6, i = 0 is compared with j = 3
    // alone.
    const std::size_t j_end = std::min(i + kLookAhead, n - 2);
    for (std::size_t j = i + 3; j < j_end; ++j) {
      const auto d = triple_at(words, j);
      if (!d) continue;
      // Saturating: the starts are any 64-bit values.
      std::int64_t gap = 0;
      if (__builtin_sub_overflow((*d)[0].start_ms, (*a)[0].start_ms, &gap)) break;
      // A gap outside the window ends the scan for this i, since with rising starts later words
      // are only further away. From 1000 ms, a start at 9000 still counts and one at 9001 stops
      // it.
      if (gap > kWindowMs || gap < -kWindowMs) break;
      // A longer repeat is logged once for each triple in it: five repeated words give three
      // lines.
      if (same_texts(*a, *d) && !(*a)[0].text.empty()) {
        base::diag("diag/dup-words", "'{} {} {}' at i={} t={}ms repeats at j={} t={}ms (gap={}ms)",
                   (*a)[0].text, (*a)[1].text, (*a)[2].text, i, (*a)[0].start_ms, j,
                   (*d)[0].start_ms, gap);
        if (++count >= kMaxLogged) break;
      }
    }
  }
  if (count > 0)
    base::diag("diag/dup-words", "total repeats={} (logged up to 30)", count);
  else
    base::diag("diag/dup-words", "no 3-word repeats within 8s in {} words", n);
}

}  // namespace tv

// How well the topic segmenters place boundaries, on a test set of joined
// documents (make_choi_set.py beside this file builds it):
//
//   python3 bench/segmentation/make_choi_set.py > set.jsonl
//   build/bench/segmentation/tessarvolde-bench-segmentation set.jsonl
//
// Each sample is scored twice: as written, cut into its sentences, and
// lower-cased without punctuation as the recogniser writes it, cut into runs
// of words (there Pk and WindowDiff count words, not sentences). Prints Pk,
// WindowDiff and the ratio of found to true boundaries per bucket and system,
// and each system's time per sample.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/json.h"
#include "base/unicode.h"
#include "language/segmentation_metrics.h"
#include "language/topic_segments.h"

namespace {

namespace lang = localbackend::language;
using Starts = std::vector<std::size_t>;

struct Sample {
  std::string bucket;
  std::vector<std::string> sentences;
  Starts starts;
};

// A text cut into units, with the reference starts counted in the positions
// the measures use (units when `unit_positions`, words otherwise).
struct Prepared {
  std::string text;
  std::vector<lang::Token> tokens;
  std::vector<lang::Unit> units;
  lang::UnitTerms terms;
  bool unit_positions = true;
  std::size_t positions = 0;
  Starts reference;
  std::size_t segments = 0;
};

Prepared with_sentences(const Sample& s) {
  Prepared p;
  std::vector<std::size_t> offsets;
  for (const auto& sentence : s.sentences) {
    if (!p.text.empty()) p.text += ' ';
    offsets.push_back(p.text.size());
    p.text += sentence;
  }
  p.tokens = lang::tokenize(p.text);
  std::size_t t = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::size_t end = offsets[i] + s.sentences[i].size();
    lang::Unit u{t, t, offsets[i], end};
    while (t < p.tokens.size() && p.tokens[t].begin < end) ++t;
    u.last = t;
    p.units.push_back(u);
  }
  p.positions = p.units.size();
  p.reference = s.starts;
  return p;
}

// Lower case, and every character but letters, digits and apostrophes
// turned into a space.
std::string as_recognised(std::string_view sentence) {
  std::string out;
  for (char32_t c : base::text::decode(base::text::to_lower(sentence)))
    out += base::text::is_alphanumeric(c) || c == U'\'' ? base::text::encode(c) : std::string(" ");
  return out;
}

Prepared without_marks(const Sample& s) {
  Prepared p;
  p.unit_positions = false;
  std::size_t words = 0;
  std::vector<std::size_t> word_starts;
  for (const auto& sentence : s.sentences) {
    const std::string plain = as_recognised(sentence);
    word_starts.push_back(words);
    words += lang::tokenize(plain).size();
    p.text += plain + ' ';
  }
  for (std::size_t start : s.starts) p.reference.push_back(word_starts[start]);
  p.tokens = lang::tokenize(p.text);
  p.units = lang::units_of(p.text, p.tokens);
  p.positions = p.tokens.size();
  return p;
}

// A system: unit starts of its segments for a prepared sample.
using System = std::function<Starts(const Prepared&)>;

Starts equal_runs(const Prepared& p) {
  Starts out;
  const std::size_t count = p.reference.size() + 1;
  for (std::size_t i = 1; i < count; ++i) out.push_back(p.positions * i / count);
  return out;
}

struct Tally {
  double pk = 0, wd = 0, found = 0, truth = 0, seconds = 0;
  std::size_t samples = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SET.jsonl (see make_choi_set.py)\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<Sample> samples;
  for (std::string line; std::getline(in, line);) {
    auto j = base::json::parse(line);
    if (!j) continue;
    Sample s;
    s.bucket = j->value("bucket", "");
    s.sentences = (*j)["sentences"].get<std::vector<std::string>>();
    s.starts = (*j)["starts"].get<Starts>();
    samples.push_back(std::move(s));
  }
  if (samples.empty()) {
    std::fprintf(stderr, "no samples in %s\n", argv[1]);
    return 1;
  }

  // Systems given unit-level prepared text; equal runs work in positions.
  const std::vector<std::pair<std::string, System>> systems = {
      {"no boundaries", [](const Prepared&) { return Starts{}; }},
      {"equal runs (count given)", equal_runs},
      {"TextTiling",
       [](const Prepared& p) {
         return lang::topic_boundaries(p.terms, 0, lang::SegmentMethod::text_tiling);
       }},
      {"C99", [](const Prepared& p) { return lang::topic_boundaries(p.terms, 0, lang::SegmentMethod::c99); }},
      {"C99 (count given)",
       [](const Prepared& p) {
         return lang::topic_boundaries(p.terms, p.reference.size() + 1, lang::SegmentMethod::c99);
       }},
  };

  std::map<std::tuple<bool, std::string, std::string>, Tally> tallies;
  std::vector<std::string> buckets;
  for (const Sample& s : samples) {
    if (std::find(buckets.begin(), buckets.end(), s.bucket) == buckets.end()) buckets.push_back(s.bucket);
    for (bool marked : {true, false}) {
      Prepared p = marked ? with_sentences(s) : without_marks(s);
      p.terms = lang::unit_term_vectors(p.tokens, p.units);
      const auto reference = lang::boundary_vector(p.positions, p.reference);
      const std::size_t k = lang::half_mean_segment_length(reference);
      for (const auto& [name, system] : systems) {
        const auto t0 = std::chrono::steady_clock::now();
        Starts found = system(p);
        const auto t1 = std::chrono::steady_clock::now();
        // Unit starts to word starts for the unmarked text (equal runs
        // already count positions).
        if (!p.unit_positions && name.rfind("equal", 0) != 0)
          for (auto& f : found) f = p.units[f].first;
        const auto hypothesis = lang::boundary_vector(p.positions, found);
        Tally& tally = tallies[{marked, s.bucket, name}];
        tally.pk += lang::pk(reference, hypothesis, k);
        tally.wd += lang::window_diff(reference, hypothesis, k);
        tally.found += static_cast<double>(std::count(hypothesis.begin(), hypothesis.end(), true));
        tally.truth += static_cast<double>(p.reference.size());
        tally.seconds += std::chrono::duration<double>(t1 - t0).count();
        ++tally.samples;
      }
    }
  }

  for (bool marked : {true, false}) {
    fmt::print("\n{}\n", marked ? "With sentence marks (positions: sentences)"
                                : "Lower case, no punctuation (positions: words, units: runs of 20 words)");
    fmt::print("{:<26}", "system");
    for (const auto& b : buckets) fmt::print(" | {:^23}", b);
    fmt::print(" | ms/sample\n{:<26}", "");
    for (std::size_t i = 0; i < buckets.size(); ++i) fmt::print(" | {:>6} {:>6} {:>9}", "Pk", "WD", "found/ref");
    fmt::print(" |\n");
    for (const auto& [name, system] : systems) {
      fmt::print("{:<26}", name);
      double seconds = 0, count = 0;
      for (const auto& b : buckets) {
        const Tally& t = tallies[{marked, b, name}];
        const auto n = static_cast<double>(t.samples);
        fmt::print(" | {:>6.3f} {:>6.3f} {:>9.2f}", t.pk / n, t.wd / n, t.truth > 0 ? t.found / t.truth : 0.0);
        seconds += t.seconds;
        count += n;
      }
      fmt::print(" | {:.2f}\n", 1000 * seconds / count);
    }
  }
  fmt::print("\n{} samples\n", samples.size());
  return 0;
}

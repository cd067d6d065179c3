// translation_bench: English subtitles into Spanish with the built-in
// translator.
//
// (a) Quality: fifty plain English sentences with hand-written Spanish
//     references; word error rate of the translator and of the word table
//     the backend answered with before it, each sentence checked to come
//     back non-empty and in Spanish.
// (b) Speed: a clip of 500 cues sent one cue a request, as the program
//     sends them (all at once, served eight at a time by the backend's
//     request threads), through a translator started cold, against the
//     engine alone translating the same cues in one run (`apertium -u -f
//     line`), alternated; the target is at most 2x. The same requests one
//     at a time are shown beside, as the slowest case.
//
//   build/bench/translation/translation_bench [pairs]

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "../common/local_backend_run.h"
#include "../common/paired_ratio.h"
#include "base/process.h"
#include "base/unicode.h"
#include "language/apertium_translator.h"
#include "language/language_detect.h"
#include "language/word_error_rate.h"

namespace {

namespace lang = localbackend::language;

void die(const std::string& what) { bench::die("translation_bench", what); }

struct Pair {
  std::string english, spanish;
};

std::vector<Pair> read_pairs() {
  std::ifstream in(TV_TRANSLATION_PAIRS);
  std::vector<Pair> out;
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  if (out.empty()) die("no sentence pairs read");
  return out;
}

// The table the backend translated with before: word by word, unknown words
// kept, trailing punctuation carried over.
std::string word_table(const std::string& text) {
  static const std::map<std::string, std::string> table = {
      {"hello", "hola"}, {"world", "mundo"}, {"big", "grande"},    {"good", "buenos"},
      {"morning", "días"}, {"the", "el"},    {"a", "un"},          {"and", "y"},
      {"is", "es"},      {"this", "esto"},   {"we", "nosotros"},   {"you", "tú"},
      {"i", "yo"},       {"today", "hoy"},   {"time", "tiempo"},   {"short", "corto"},
      {"thank", "gracias"}, {"yes", "sí"},   {"no", "no"}};
  std::string out;
  for (auto token : base::text::split_white_space(text)) {
    std::string w(token);
    std::size_t end = w.size();
    while (end > 0 && std::string_view(",.?!;:").find(w[end - 1]) != std::string_view::npos) --end;
    const std::string stem = w.substr(0, end);
    auto hit = table.find(base::text::to_lower(stem));
    if (!out.empty()) out += ' ';
    out += (hit == table.end() ? stem : hit->second) + w.substr(end);
  }
  return out;
}

void quality(const std::vector<Pair>& pairs) {
  lang::ApertiumTranslator translator;
  lang::WordErrors ours, table;
  int not_spanish = 0, empty = 0;
  for (const auto& p : pairs) {
    auto r = translator.translate(p.english, "Spanish");
    if (!r) die("translate: " + r.error().chain());
    if (r->empty()) ++empty;
    if (lang::detect_language(*r, "none") != "es") {
      ++not_spanish;
      std::printf("  not told Spanish: %s -> %s\n", p.english.c_str(), r->c_str());
    }
    const auto e = lang::word_errors(*r, p.spanish);
    const auto t = lang::word_errors(word_table(p.english), p.spanish);
    ours.edits += e.edits;
    ours.reference_words += e.reference_words;
    table.edits += t.edits;
    table.reference_words += t.reference_words;
  }
  std::printf("(a) %zu sentences, %zu reference words\n", pairs.size(), ours.reference_words);
  std::printf("    WER apertium   %5.1f %%\n", 100 * ours.rate());
  std::printf("    WER word table %5.1f %%\n", 100 * table.rate());
  std::printf("    empty replies %d, replies not in Spanish %d\n", empty, not_spanish);
}

// The program sends every sentence of a clip at once; the backend serves
// them on its request threads, this many at a time.
constexpr int kRequestThreads = 8;

// Each cue its own request, `threads` at a time, through a translator
// started cold.
void translate_cues(const std::vector<std::string>& cues, int threads) {
  lang::ApertiumTranslator cold;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < cues.size(); i = next++)
        if (!cold.translate(cues[i], "Spanish")) die("translator failed");
    });
  for (auto& w : workers) w.join();
}

void speed(const std::vector<Pair>& pairs, int runs) {
  std::vector<std::string> cues;
  std::string lines;
  for (int i = 0; cues.size() < 500; ++i) {
    cues.push_back(pairs[static_cast<std::size_t>(i) % pairs.size()].english);
    lines += cues.back() + "\n";
  }
  std::vector<double> program, floor, one_by_one;
  for (int i = 0; i < runs; ++i) {
    tv::bench::alternate_pair(
        i,
        [&] {
          floor.push_back(bench::timed([&] {
            base::RunOptions o;
            o.argv = {"apertium", "-u", "-f", "line", "eng-spa"};
            o.stdin_data = lines;
            auto r = base::run(o);
            if (!r || !r->success()) die("apertium alone failed");
          }));
        },
        [&] {
          program.push_back(bench::timed([&] { translate_cues(cues, kRequestThreads); }));
        });
    one_by_one.push_back(bench::timed([&] { translate_cues(cues, 1); }));
  }
  const auto r = tv::bench::paired_ratio(program, floor, 2.0);
  std::printf("(b) 500 cues, %d pairs\n", runs);
  std::printf("    translator, one request a cue, one at a time %s s\n",
              tv::bench::with_quartiles(tv::bench::quantile(one_by_one, 0.5),
                                        tv::bench::quantile(one_by_one, 0.25),
                                        tv::bench::quantile(one_by_one, 0.75), "{:.3f}")
                  .c_str());
  std::printf("    translator, one request a cue, %d at a time   %s s\n", kRequestThreads,
              tv::bench::with_quartiles(r.program_median, r.program_p25, r.program_p75, "{:.3f}")
                  .c_str());
  std::printf("    apertium alone, one run                      %s s\n",
              tv::bench::with_quartiles(r.floor_median, r.floor_p25, r.floor_p75, "{:.3f}").c_str());
  std::printf("    ratio %s (target <= 2): %s\n",
              tv::bench::with_quartiles(r.ratio_median, r.ratio_p25, r.ratio_p75, "{:.2f}").c_str(),
              r.verdict);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const auto pairs = read_pairs();
  quality(pairs);
  speed(pairs, runs);
  return 0;
}

// titles_bench: what titling a video's clips without a model costs. Forty
// clips of speech as the recogniser writes it (no marks, lower case, fillers),
// each the 4,000 characters a title request carries at most, titled one after
// the other on one core. The baseline, in the same run and alternated with
// it, is only reading the same texts into words and units, which any
// feature over them does first. Target: the forty titles in under 100 ms.
//
//   build/bench/titles/titles_bench [pairs]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/paired_ratio.h"
#include "language/text_units.h"
#include "language/titles.h"

namespace {

constexpr int kClips = 40;
constexpr std::size_t kClipChars = 4000;
constexpr double kTargetMs = 100;

// A clip that keeps to one subject in a talk's ordinary words: the subject's
// words recur among function words, fillers and words said once.
std::string clip_text(int clip) {
  static const char* subjects[][4] = {
      {"solar", "panels", "inverter", "roof"}, {"sourdough", "bread", "starter", "oven"},
      {"honey", "bees", "almond", "orchards"}, {"printing", "press", "movable", "type"},
      {"river", "delta", "flood", "plain"},    {"chess", "opening", "endgame", "pawn"},
      {"violin", "bow", "string", "rosin"},    {"glacier", "ice", "melt", "valley"},
  };
  static const char* common[] = {"the",   "and", "we",   "so",   "um",   "you",
                                 "know",  "it",  "is",   "that", "then", "really",
                                 "about", "on",  "with", "a",    "of"};
  static const char* once[] = {"morning", "friend", "story",  "market",  "window",  "garden",
                               "letter",  "winter", "ticket", "station", "picture", "kitchen"};
  const auto& subject = subjects[clip % 8];
  std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(clip + 1);
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  std::string text;
  while (text.size() < kClipChars) {
    const std::uint32_t r = next() % 10;
    const char* word = r < 5   ? common[next() % 17]
                       : r < 8 ? subject[next() % 4]
                               : once[next() % 12];
    text += word;
    text += ' ';
  }
  text.resize(kClipChars);
  return text;
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 21;
  std::vector<std::string> clips;
  for (int i = 0; i < kClips; ++i) clips.push_back(clip_text(i));

  std::size_t sink = 0;  // keeps the work from being optimised away
  std::vector<std::string> titles(kClips);
  auto titling = [&] {
    for (int i = 0; i < kClips; ++i) titles[i] = localbackend::language::clip_title_for(clips[i]);
    sink += titles.back().size();
  };
  auto reading = [&] {
    for (const auto& text : clips) {
      const auto tokens = localbackend::language::tokenize(text);
      sink += localbackend::language::units_of(text, tokens).size();
    }
  };
  titling();  // warm-up
  std::vector<double> program, floor;
  for (int i = 0; i < pairs; ++i) {
    double a = 0, b = 0;
    tv::bench::alternate_pair(
        i,
        [&] {
          const double t = now_ms();
          reading();
          b = now_ms() - t;
        },
        [&] {
          const double t = now_ms();
          titling();
          a = now_ms() - t;
        });
    program.push_back(a);
    floor.push_back(b);
  }
  const auto r = tv::bench::paired_ratio(program, floor, 50.0);
  std::printf("titles for %d clips of %zu characters, %d pairs\n", kClips, kClipChars, pairs);
  std::printf("  titling:  %s ms\n",
              tv::bench::with_quartiles(r.program_median, r.program_p25, r.program_p75).c_str());
  std::printf("  reading:  %s ms (baseline)\n",
              tv::bench::with_quartiles(r.floor_median, r.floor_p25, r.floor_p75).c_str());
  std::printf(
      "  ratio:    %s\n",
      tv::bench::with_quartiles(r.ratio_median, r.ratio_p25, r.ratio_p75, "{:.2f}").c_str());
  std::printf("  target:   under %.0f ms: %s\n", kTargetMs,
              tv::bench::quantile(program, 0.75) < kTargetMs ? "met" : "missed");
  return sink == 0;
}

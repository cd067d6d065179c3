// Clip topics for a two-hour transcript (20,000 words) on one core: its time
// against the floor every text feature pays (cutting the text into words and
// units, and counting their content words), pairs alternated, and the most
// heap it holds at once, for recogniser text (no marks), for punctuated text
// and for text of very short sentences (the most units, so C99's largest
// matrix). Targets: under 2 s and under 64 MiB.
//
//   build/bench/segmentation/tessarvolde-bench-clip-topics [pairs]

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/paired_ratio.h"
#include "language/clip_topics.h"
#include "language/term_vectors.h"
#include "language/text_units.h"

namespace {

// Heap in use and its peak, counted by this program's operator new.
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* counted_alloc(std::size_t size) {
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (!block) throw std::bad_alloc();
  *block = size;
  const std::size_t now = heap_in_use += size;
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void counted_free(void* p) noexcept {
  if (!p) return;
  auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
  heap_in_use -= *block;
  std::free(block);
}

// A talk of `words` words on forty subjects in turn, each with a vocabulary
// of its own among common words, as the recogniser writes it (`sentence` 0)
// or with sentence marks every `sentence` to 2 x `sentence` - 1 words.
// Deterministic.
std::string long_talk(std::size_t words, std::size_t sentence) {
  const bool marked = sentence > 0;
  static const char* const kCommon[] = {"the", "a", "and", "of", "to", "is", "that", "we", "it",
                                        "you", "this", "so", "in", "on", "for", "with", "really",
                                        "think", "know", "about", "then", "just", "like", "what"};
  std::uint64_t state = 46;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(state >> 33);
  };
  std::string text;
  std::size_t in_sentence = 0, sentence_length = sentence;
  for (std::size_t i = 0; i < words; ++i) {
    const std::size_t subject = i / (words / 40);
    std::string word;
    if (next() % 3 == 0)
      word = fmt::format("topic{}word{}", subject, next() % 60);
    else
      word = kCommon[next() % std::size(kCommon)];
    if (marked && in_sentence == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    text += word;
    if (marked && ++in_sentence == sentence_length) {
      text += '.';
      in_sentence = 0;
      sentence_length = sentence + next() % sentence;
    }
    text += ' ';
  }
  return text;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

int main(int argc, char** argv) {
  namespace lang = localbackend::language;
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  constexpr std::size_t kWords = 20000;
  constexpr std::size_t kClips = 30;  // what the program asks of a two-hour video
  const std::pair<const char*, std::size_t> kinds[] = {
      {"recogniser text", 0}, {"punctuated text", 8}, {"sentences of 2 to 3 words", 2}};
  std::size_t sink = 0;
  for (const auto& [kind, sentence] : kinds) {
    const std::string text = long_talk(kWords, sentence);
    std::vector<double> program, floor;
    std::size_t topics = 0;
    for (int i = 0; i < pairs; ++i) {
      tv::bench::alternate_pair(
          i,
          [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const auto tokens = lang::tokenize(text);
            const auto units = lang::units_of(text, tokens);
            const auto terms = lang::unit_term_vectors(tokens, units);
            floor.push_back(seconds_since(t0));
            sink += terms.vocabulary;
          },
          [&] {
            const auto t0 = std::chrono::steady_clock::now();
            topics = lang::clip_topics(text, kClips).size();
            program.push_back(seconds_since(t0));
          });
    }
    const std::size_t before = heap_in_use.load();
    heap_peak = before;
    sink += lang::clip_topics(text, kClips).size();
    const double peak_mib = static_cast<double>(heap_peak.load() - before) / (1024.0 * 1024.0);

    const auto r = tv::bench::paired_ratio(program, floor, 100.0);
    fmt::print("{} ({} words, {} clips asked, {} given)\n", kind, kWords, kClips, topics);
    fmt::print("  clip topics   {} s\n", tv::bench::with_quartiles(r.program_median, r.program_p25, r.program_p75, "{:.3f}"));
    fmt::print("  floor         {} s\n", tv::bench::with_quartiles(r.floor_median, r.floor_p25, r.floor_p75, "{:.3f}"));
    fmt::print("  ratio         {}\n", tv::bench::with_quartiles(r.ratio_median, r.ratio_p25, r.ratio_p75));
    fmt::print("  peak heap     {:.1f} MiB   (targets: < 2 s, < 64 MiB)\n", peak_mib);
  }
  return sink == 0;
}

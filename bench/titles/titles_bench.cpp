// titles_bench: what titling a video's clips without a model costs. Forty
// clips of speech as the recogniser writes it (no marks, lower case, fillers),
// each the 4,000 characters a title request carries at most, titled one after
// the other on one core. The baseline, in the same run and alternated with
// it, is only reading the same texts into words and units, which any
// feature over them does first. Target: the forty titles in under 100 ms.
//
// Then the shape of the titles on talks written as the transcript now
// writes them (sentences, capitals), alone and several subjects in a row:
// how many titles (clip, video, alternatives, chapters) are not a phrase of
// the text, two joined by a colon or a whole sentence, but a run starting or
// ending inside a phrase; and on the talks of several subjects, the share
// of the three alternative titles drawn from distinct subjects (of at most
// as many as the talk has), how many video titles name the talk's first
// subject and how many name a later one (alone or beside the first), and the
// video titles of the talks of one subject, to be read. Targets: no such
// run; at least 90 % distinct; at least 90 % of the video titles naming a
// later subject.
//
//   build/bench/titles/titles_bench [pairs]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/paired_ratio.h"
#include "language/metadata_fields.h"
#include "language/text_units.h"
#include "language/titles.h"
#include "spoken_subjects.h"
#include "title_shapes.h"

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

// Titles checked for their shape, by the feature that made them.
struct ShapeCount {
  std::size_t titles = 0, runs = 0;
  void check(const tv::bench::titles::MarkedText& m, const std::string& title,
             std::vector<std::string>& examples) {
    ++titles;
    if (tv::bench::titles::title_is_whole(m, title)) return;
    ++runs;
    if (examples.size() < 6) examples.push_back(title);
  }
};

void report_shapes() {
  namespace t = tv::bench::titles;
  namespace lang = localbackend::language;
  ShapeCount clip, video, alternatives, chapters;
  std::vector<std::string> examples;
  double distinct_share = 0;
  std::size_t samples = 0, all_first = 0, video_first = 0, video_later = 0;
  std::vector<std::string> one_subject;
  for (std::size_t s = 0; s < t::kSubjects.size(); ++s) {
    const auto m = t::marked_text({t::kSubjects[s]}, {s}, "");
    clip.check(m, lang::clip_title_for(m.text), examples);
    one_subject.push_back(lang::video_title_for(m.text));
  }
  for (std::size_t start = 0; start < t::kSubjects.size(); ++start) {
    for (std::size_t count = 2; count <= 4; ++count) {
      for (std::string_view separator : {" ", "\n\n"}) {
        std::vector<std::string_view> texts;
        std::vector<std::size_t> ids;
        for (std::size_t k = 0; k < count; ++k) {
          ids.push_back((start + k) % t::kSubjects.size());
          texts.push_back(t::kSubjects[ids.back()]);
        }
        const auto m = t::marked_text(texts, ids, separator);
        clip.check(m, lang::clip_title_for(m.text), examples);
        const std::string video_title = lang::video_title_for(m.text);
        video.check(m, video_title, examples);
        video_first += t::subject_of(m, video_title) == ids.front();
        video_later += t::names_a_later_subject(m, video_title);
        const auto alts = lang::alternative_titles(m.text, 70, 3);
        std::vector<std::size_t> from;
        for (const auto& title : alts) {
          alternatives.check(m, title, examples);
          const std::size_t subject = t::subject_of(m, title);
          if (std::find(from.begin(), from.end(), subject) == from.end()) from.push_back(subject);
        }
        std::erase(from, SIZE_MAX);
        distinct_share +=
            static_cast<double>(from.size()) / static_cast<double>(std::min<std::size_t>(3, count));
        all_first += from.size() == 1 && from.front() == ids.front();
        ++samples;
        for (const auto& chapter : lang::chapters_of(m.text, 3, 8, 70))
          chapters.check(m, chapter.title, examples);
      }
    }
  }
  const std::size_t runs = clip.runs + video.runs + alternatives.runs + chapters.runs;
  const std::size_t titles = clip.titles + video.titles + alternatives.titles + chapters.titles;
  std::printf("titles on %zu talks of one subject and %zu of several, written with sentences\n",
              t::kSubjects.size(), samples);
  std::printf(
      "  runs starting or ending inside a phrase: %zu of %zu titles (clip %zu/%zu, video %zu/%zu, "
      "alternatives %zu/%zu, chapters %zu/%zu): %s\n",
      runs, titles, clip.runs, clip.titles, video.runs, video.titles, alternatives.runs,
      alternatives.titles, chapters.runs, chapters.titles, runs == 0 ? "met" : "missed");
  for (const auto& e : examples) std::printf("    e.g. \"%s\"\n", e.c_str());
  const double share = distinct_share / static_cast<double>(samples);
  std::printf(
      "  alternatives from distinct subjects: %.0f %% (all three from the first "
      "subject: %zu of %zu talks): %s\n",
      100 * share, all_first, samples, share >= 0.9 ? "met" : "missed");
  std::printf("  video titles naming the talk's first subject: %zu of %zu\n", video_first, samples);
  const double later = static_cast<double>(video_later) / static_cast<double>(samples);
  std::printf("  video titles naming a later subject too or instead: %zu of %zu (%.0f %%): %s\n",
              video_later, samples, 100 * later, later >= 0.9 ? "met" : "missed");
  std::printf("  video titles of the talks of one subject:\n");
  for (const auto& title : one_subject) std::printf("    \"%s\"\n", title.c_str());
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
  report_shapes();
  return sink == 0;
}

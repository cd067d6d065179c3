#include "language/sentence_end_cues.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>


namespace localbackend::language {
namespace {

// What a word tells of a sentence end: after it (`end`) and before it
// (`start`). Unlisted words tell nothing.
struct Cue {
  double end = 0;
  double start = 0;
};

// Determiners, prepositions, conjunctions, subject pronouns and auxiliaries
// leave their phrase open; a pause after them is the speaker thinking.
// Relative words, "of" and "than" continue one; a sentence seldom opens with
// them in speech read or spoken freely.
const std::unordered_map<std::string_view, Cue>& cues() {
  constexpr double kOpen = -4;      // never ends a sentence
  constexpr double kLeansOn = -4.5; // seldom starts one
  constexpr double kJoins = -2;     // starts one now and then
  constexpr double kOpens = 0.7;    // often starts one
  static const std::unordered_map<std::string_view, Cue> table = {
      {"a", {kOpen, kOpens}},       {"an", {kOpen, kOpens}},      {"the", {kOpen, kOpens}},
      {"of", {kOpen, kLeansOn}},    {"to", {kOpen, kJoins}},      {"in", {kOpen, kJoins}},
      {"into", {kOpen, kJoins}},    {"on", {kOpen, kJoins}},      {"onto", {kOpen, kJoins}},
      {"at", {kOpen, kJoins}},      {"by", {kOpen, kJoins}},      {"for", {kOpen, kJoins}},
      {"from", {kOpen, kJoins}},    {"with", {kOpen, kJoins}},    {"about", {kOpen, kJoins}},
      {"as", {kOpen, kJoins}},      {"than", {kOpen, kLeansOn}},  {"and", {kOpen, kJoins}},
      {"or", {kOpen, kLeansOn}},    {"nor", {kOpen, kLeansOn}},   {"but", {kOpen, kJoins}},
      {"because", {kOpen, kJoins}}, {"if", {kOpen, kOpens}},      {"my", {kOpen, kOpens}},
      {"your", {kOpen, kOpens}},    {"his", {kOpen, 0}},          {"our", {kOpen, kOpens}},
      {"their", {kOpen, 0}},        {"its", {kOpen, kOpens}},     {"whose", {kOpen, kLeansOn}},
      {"which", {kOpen, kLeansOn}}, {"whom", {kOpen, kLeansOn}},  {"who", {kOpen, kJoins}},
      {"is", {kOpen, kJoins}},      {"are", {kOpen, kJoins}},     {"was", {kOpen, kJoins}},
      {"were", {kOpen, kJoins}},    {"am", {kOpen, kLeansOn}},    {"be", {kOpen, kJoins}},
      {"been", {kOpen, kLeansOn}},  {"has", {kOpen, kJoins}},     {"have", {kOpen, kJoins}},
      {"had", {kOpen, kJoins}},     {"will", {kOpen, kJoins}},    {"would", {kOpen, kJoins}},
      {"can", {kOpen, kJoins}},     {"could", {kOpen, kJoins}},   {"should", {kOpen, kJoins}},
      {"must", {kOpen, kJoins}},    {"may", {kOpen, kJoins}},     {"might", {kOpen, kJoins}},
      {"shall", {kOpen, kJoins}},   {"very", {kOpen, 0}},         {"i", {kOpen, kOpens}},
      {"we", {kOpen, kOpens}},      {"they", {kOpen, kOpens}},    {"he", {kOpen, kOpens}},
      {"she", {kOpen, kOpens}},     {"every", {kOpen, kOpens}},   {"each", {-2, kOpens}},
      {"such", {kOpen, kOpens}},    {"where", {-3, kOpens}},      {"when", {-3, kOpens}},
      {"while", {kOpen, kOpens}},   {"whether", {kOpen, kJoins}}, {"although", {kOpen, kOpens}},
      {"not", {-2, kJoins}},        {"that", {-2, kJoins}},       {"also", {-2, kJoins}},
      {"then", {0, kOpens}},        {"this", {-1, kOpens}},       {"these", {0, kOpens}},
      {"it", {0, kOpens}},          {"you", {0, kOpens}},         {"there", {0, kOpens}},
      {"so", {0, kOpens}},          {"now", {0, kOpens}},         {"most", {-1, kOpens}},
      {"many", {-1, kOpens}},       {"some", {-1, kOpens}},       {"after", {kOpen, kOpens}},
      {"before", {-1, kOpens}},     {"what", {-2, kOpens}},       {"how", {-2, kOpens}},
      {"why", {-1, kOpens}},        {"s", {kOpen, kLeansOn}},     {"i'm", {kOpen, kOpens}},
      {"we're", {kOpen, kOpens}},   {"they're", {kOpen, kOpens}}, {"you're", {kOpen, kOpens}},
      {"it's", {kOpen, kOpens}},    {"there's", {kOpen, kOpens}}, {"that's", {kOpen, kOpens}},
      {"let's", {kOpen, kOpens}},   {"don't", {kOpen, kOpens}},   {"isn't", {-2, 0}},
  };
  return table;
}

Cue cue_of(const std::string& bare) {
  auto it = cues().find(bare);
  return it == cues().end() ? Cue{} : it->second;
}

std::int64_t gap_ms(const std::vector<SpokenWord>& words, std::size_t i) {
  return std::max<std::int64_t>(0, words[i + 1].start_ms - words[i].end_ms);
}

// Even at about 230 ms; the recogniser's word times run a little into the
// silence after a word, so that a short gap says little either way. Steps
// go on past a paragraph's pause (700 ms), where a speaker who pauses inside
// sentences has stopped: there the pause outweighs a word that seldom opens
// a sentence.
double pause_steps(std::int64_t gap) {
  return std::clamp((static_cast<double>(gap) - 230.0) / 50.0, -4.0, 16.0);
}

// Gaps this many words either side tell how this speaker pauses here.
constexpr std::size_t kNearbyGaps = 20;
// Keeps the ratio of two short gaps (both all but silent) near 1.
constexpr double kGapFloorMs = 50;

// The log of each gap against the median of the gaps around it (itself
// left out): a speaker who pauses often inside sentences makes a pause of
// the same length mean less.
std::vector<double> relative_pauses(const std::vector<SpokenWord>& words) {
  const std::size_t gaps = words.size() - 1;
  std::vector<double> out(gaps);
  std::vector<std::int64_t> around;
  for (std::size_t i = 0; i < gaps; ++i) {
    around.clear();
    for (std::size_t k = i > kNearbyGaps ? i - kNearbyGaps : 0; k < std::min(gaps, i + kNearbyGaps + 1); ++k)
      if (k != i) around.push_back(gap_ms(words, k));
    // A few words tell little of how someone speaks: the rest are taken as
    // said without gaps, as most words are.
    if (around.size() < kNearbyGaps) around.resize(kNearbyGaps, 0);
    double usual = 0;
    if (!around.empty()) {
      auto mid = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
      std::nth_element(around.begin(), mid, around.end());
      usual = static_cast<double>(*mid);
    }
    out[i] = std::log((static_cast<double>(gap_ms(words, i)) + kGapFloorMs) / (usual + kGapFloorMs));
  }
  return out;
}

}  // namespace

std::vector<GapCues> gap_cues(const std::vector<SpokenWord>& words, const std::vector<std::string>& bare,
                              std::string_view language, const SentenceEndModel& model) {
  if (words.size() < 2) return {};
  const std::size_t gaps = words.size() - 1;
  std::vector<GapCues> out(gaps);
  const std::vector<double> relative = relative_pauses(words);
  for (std::size_t i = 0; i < gaps; ++i) {
    out[i].pause = pause_steps(gap_ms(words, i));
    out[i].relative_pause = relative[i];
  }
  if (language != "en") return out;
  for (std::size_t i = 0; i < gaps; ++i) {
    out[i].end_word = cue_of(bare[i]).end;
    out[i].start_word = cue_of(bare[i + 1]).start;
  }
  if (model.empty()) return out;
  const double end_anywhere = model.log_prob("<s>");
  for (std::size_t i = 0; i < gaps; ++i) {
    out[i].model_end_word = model.log_prob(bare[i], "<s>") - end_anywhere;
    out[i].model_start_word = model.log_prob("<s>", bare[i + 1]) - model.log_prob(bare[i + 1]);
  }
  const std::vector<double> p = model.end_probabilities(bare, std::vector<double>(gaps, 0.0));
  for (std::size_t i = 0; i < gaps; ++i)
    out[i].model = std::log(std::max(p[i], 1e-12) / std::max(1 - p[i], 1e-12));
  return out;
}

double linear_score(const EndWeights& w, const GapCues& c) {
  return w.bias + w.pause * c.pause + w.relative_pause * c.relative_pause + w.end_word * c.end_word +
         w.start_word * c.start_word + w.model_end_word * c.model_end_word +
         w.model_start_word * c.model_start_word + (w.joint ? 0 : w.model * c.model);
}

EndWeights blended(const EndWeights& a, const EndWeights& b, double t) {
  auto mix = [t](double x, double y) { return x + t * (y - x); };
  EndWeights w = a;
  w.bias = mix(a.bias, b.bias);
  w.pause = mix(a.pause, b.pause);
  w.relative_pause = mix(a.relative_pause, b.relative_pause);
  w.end_word = mix(a.end_word, b.end_word);
  w.start_word = mix(a.start_word, b.start_word);
  w.model = mix(a.model, b.model);
  w.model_end_word = mix(a.model_end_word, b.model_end_word);
  w.model_start_word = mix(a.model_start_word, b.model_start_word);
  w.short_sentence = mix(a.short_sentence, b.short_sentence);
  return w;
}

double long_pauses_per_word(const std::vector<SpokenWord>& words) {
  if (words.size() < 2) return 0;
  std::size_t long_pauses = 0;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) long_pauses += gap_ms(words, i) >= kLongPauseMs;
  return static_cast<double>(long_pauses) / static_cast<double>(words.size());
}

}  // namespace localbackend::language

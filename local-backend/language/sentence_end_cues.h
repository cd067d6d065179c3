#pragma once
// What tells of a sentence end at each gap between two recognised words,
// and how the cues are weighed together. The cues: the pause after the word
// (the strongest single one), that pause against the speaker's usual gaps
// nearby, words that almost never end a sentence ("the", "of") or almost
// never start one ("than", "which"), and the hidden-event model of sentence
// ends (sentence_end_model.h) reading the words around the gap. The weights
// are fitted on synthesised speech through the built-in recogniser
// (bench/segmentation/sentence_end_fit.cpp), on samples apart from those the
// benchmark scores.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/sentence_end_model.h"

namespace localbackend::language {

struct SpokenWord {
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// The cues at the gap after one word, each on a scale of its own.
struct GapCues {
  double pause = 0;           // the pause, even at about 230 ms, in steps of 50 ms, clamped
  double relative_pause = 0;  // log of the gap against the usual gaps nearby
  double end_word = 0;        // the word before: below 0 when it leaves its phrase open
  double start_word = 0;      // the word after: below 0 when it continues a sentence
  double model = 0;           // the end model's log odds, from the words alone
  // What the model's text says of each word alone: how much likelier an end
  // is after the word before than after any word, and the word after at a
  // sentence start than anywhere (log ratios).
  double model_end_word = 0;
  double model_start_word = 0;
};

// One entry a gap (words.size() - 1 of them). `bare` holds each word's
// bare_word(); the word cues and the model are English ("en") only and are
// 0 elsewhere.
std::vector<GapCues> gap_cues(const std::vector<SpokenWord>& words, const std::vector<std::string>& bare,
                              std::string_view language,
                              const SentenceEndModel& model = SentenceEndModel::english());

// How the cues add up to the log odds of an end. With `joint`, the cues
// other than the model's are the outside evidence the model reads at each
// gap (so that a clear end nearby shifts where the model places the next),
// and the model's answer is the score; otherwise each cue is one term of a
// sum, `model` weighing the model's log odds from the words alone.
struct EndWeights {
  double bias = 0;
  double pause = 0;
  double relative_pause = 0;
  double end_word = 0;
  double start_word = 0;
  double model = 0;
  double model_end_word = 0;
  double model_start_word = 0;
  bool joint = false;
  // Added at a gap that would close a sentence of one or two words.
  double short_sentence = 0;
};

// The linear part: bias and the cues other than the model's, then the
// model's term unless `joint`.
double linear_score(const EndWeights& w, const GapCues& c);

// The weights `t` of the way from `a` to `b` (0 gives `a`, 1 gives `b`);
// `joint` is `a`'s.
EndWeights blended(const EndWeights& a, const EndWeights& b, double t);

// A gap this long or longer is a long pause.
inline constexpr std::int64_t kLongPauseMs = 300;

// Long pauses a word, over the whole recording. Someone reading written
// sentences aloud pauses long about once a sentence, every twenty words or
// so; a speaker who pauses twice as often pauses inside sentences too,
// where a pause alone no longer tells an end and the words must.
double long_pauses_per_word(const std::vector<SpokenWord>& words);

}  // namespace localbackend::language

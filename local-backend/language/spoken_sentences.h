#pragma once
// Sentences in recognised speech: where a recogniser gives lower-case words
// with no marks, each word gets the punctuation and capitals a writer would
// give it. A sentence ends where the cues at the gap after a word, weighed
// together (sentence_end_cues.h: the pause against the speaker's usual gaps,
// words that seldom end or start a sentence, the hidden-event model of
// sentence ends), say so. Times are never read back out: only the texts
// change, one text a word.

#include <string>
#include <string_view>
#include <vector>

#include "language/sentence_end_cues.h"

namespace localbackend::language {

// What places the ends besides the pause (both by default; the benchmark
// weighs each alone).
struct EndEvidence {
  bool word_rules = true;  // words that never end or start a sentence
  bool model = true;       // the hidden-event model of sentence ends
};

// How far a speaker pauses inside sentences as well as between them, from
// 0 (between them only: the pause nearly decides, and the words, misheard
// now and then as "and" for a sentence's last word, count only where the
// pause is short) to 1 (inside them as often: the words decide), read from
// their long pauses a word (long_pauses_per_word) between the two bounds.
// A recording of too few words to tell counts as 1.
inline constexpr double kSteadyUpTo = 0.035;
inline constexpr double kHaltingFrom = 0.05;
inline constexpr std::size_t kWordsToJudgeHabit = 100;
double halting_degree(const std::vector<SpokenWord>& words, double steady_up_to = kSteadyUpTo,
                      double halting_from = kHaltingFrom);

// The weights fitted for each choice of evidence; with the word rules, for
// a speaker of the given halting_degree.
EndWeights fitted_weights(EndEvidence evidence, double halting = 1);

// Whether the sentence ends after word `i`, for each word (the last one
// always does). The word cues are English ("en"); other languages are read
// by their pauses alone.
std::vector<bool> sentence_ends(const std::vector<SpokenWord>& words,
                                std::string_view language = "en", EndEvidence evidence = {});

// The same from cues already read (gap_cues), with the given weights: what
// fitting them runs many times over. `bare` is each word's bare_word().
std::vector<bool> place_ends(const std::vector<GapCues>& cues, const std::vector<std::string>& bare,
                             const EndWeights& weights,
                             const SentenceEndModel& model = SentenceEndModel::english());

// The words written as sentences: "." or "?" on each sentence's last word,
// a capital on each sentence's first word, "I" and its contractions in
// English, with as many texts as words.
std::vector<std::string> punctuate_speech(const std::vector<SpokenWord>& words,
                                          std::string_view language = "en");

// Whether a server already wrote sentences: some word ends with a sentence
// mark.
bool carries_sentences(const std::vector<SpokenWord>& words);

// The spoken word's lower-case letters and digits, without marks around it:
// what the sentence rules compare.
std::string bare_word(std::string_view text);

}  // namespace localbackend::language

#pragma once
// Sentences in recognised speech: where a recogniser gives lower-case words
// with no marks, each word gets the punctuation and capitals a writer would
// give it. A sentence ends where the pause after a word and the words on
// either side of it agree (the pause is the strongest single cue; words that
// almost never end a sentence, like "the" or "of", or almost never start one,
// like "than" or "which", outweigh a pause of ordinary length), and in
// English a hidden-event model of sentence ends (sentence_end_model.h) reads
// the whole run of words with that evidence at each gap. Times are never
// read back out: only the texts change, one text a word.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

struct SpokenWord {
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// A pause this long or longer is a paragraph break when a sentence ends there.
inline constexpr std::int64_t kParagraphPauseMs = 700;

// What places the ends besides the pause (both by default; the benchmark
// weighs each alone).
struct EndEvidence {
  bool word_rules = true;  // words that never end or start a sentence
  bool model = true;       // the hidden-event model of sentence ends
};

// Whether the sentence ends after word `i`, for each word (the last one
// always does). The word cues are English ("en"); other languages are read
// by their pauses alone.
std::vector<bool> sentence_ends(const std::vector<SpokenWord>& words,
                                std::string_view language = "en", EndEvidence evidence = {});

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

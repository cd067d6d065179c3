#pragma once
// Paragraphs in recognised speech: where a speaker paused long for them at
// a sentence end. "Long" is the speaker's own: one who pauses 0.3 s between
// sentences and 0.6 s between subjects and one who pauses up to 0.9 s
// between sentences are both read, where a fixed length would take every
// sentence end of the second for a new subject and none of the first's.

#include <cstdint>
#include <vector>

#include "language/sentence_end_cues.h"

namespace localbackend::language {

struct ParagraphRule {
  // A pause this many times the speaker's usual pause between sentences
  // (the median of those in the recording) starts a paragraph...
  double over_usual = 1.5;
  // ...when it is at least this long: a speaker who barely pauses between
  // sentences does not start a paragraph at every longer breath.
  std::int64_t least_ms = 500;
  // A pause this long starts one whatever the speaker's habit.
  std::int64_t always_ms = 2000;
  // With fewer sentence ends than this the habit is not known, and the
  // pause is read against the fixed length below.
  std::size_t ends_to_judge = 6;
  std::int64_t unjudged_ms = 700;
};

// For each word, whether a paragraph starts at it: after a long pause that
// follows a sentence end (`ends[i - 1]`), so that a paragraph is whole
// sentences. The first word starts none. `ends` has one flag a word.
std::vector<bool> paragraph_breaks(const std::vector<SpokenWord>& words, const std::vector<bool>& ends,
                                   const ParagraphRule& rule = {});

}  // namespace localbackend::language

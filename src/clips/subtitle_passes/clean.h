#pragma once
// The subtitle editor's "Clean": four language-model passes over one clip's
// subtitles (trim, redundancy, punctuation, rewrap). They never delete a word
// and never change its timing: the first two only hide words, the third only
// replaces visible words' texts one for one, the last only moves line
// breaks. Every reply is mapped back onto the timed words by a fixed check,
// and a reply that does not fit leaves that pass (or that sentence) as it was.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/sender.h"
#include "clips/subtitles_file.h"

namespace tv {

// Sends "<text> (<step>/4)" to the subtitles step; dropped when nobody listens.
void report_clean_progress(const base::Sender<std::string>& progress, int step,
                           std::string_view text);

// The cleaned file, with the input's version. Writes nothing itself; never
// fails (each pass logs its own problems). Throws std::system_error only when
// a worker thread cannot be started, which abandons the whole clean.
SubtitlesFile clean_subtitles(const SubtitlesFile& file, base::Sender<std::string> progress);

// --- the passes and their check, exposed for tests ---

// The words kept and dropped when `reply` is read as a subsequence of the
// words: each reply token (by match token; punctuation-only pieces ignored)
// takes the earliest unused word that matches it. Words without a match
// token are neither kept nor dropped.
struct Alignment {
  bool ok = false;                   // every reply token was found, in order
  std::vector<std::size_t> dropped;  // indexes into the words given
};
Alignment align_subsequence(const std::vector<std::string>& words, std::string_view reply);

void apply_trim(std::vector<SubtitleLine>& lines);
void apply_redundancy(std::vector<SubtitleLine>& lines);
void apply_punctuation(std::vector<SubtitleLine>& lines);
void apply_rewrap(std::vector<SubtitleLine>& lines);

// Reply lines cut into proposed lines of at most five pieces.
std::vector<std::vector<std::string>> proposed_lines(std::string_view reply);

}  // namespace tv

#pragma once
// Finding words in the transcript view: which words match, which match is
// emphasised, and the command that marks them in the page.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "media/transcript_export/transcript_paragraphs.h"

namespace tv {

struct TranscriptSearch {
  bool active = false;               // the query is not blank
  std::vector<std::size_t> matches;  // word indices, ascending
  std::size_t current = 0;           // index into `matches`, kept in range
};

// Each word on its own contains the lower-cased query as typed (blanks kept,
// so "hello world" matches nothing). A current index past the matches goes
// back to the first.
TranscriptSearch search_transcript(const std::vector<TranscriptWord>& words, std::string_view query,
                                   std::size_t current_match);
// The same over words already lower-cased (the view keeps them with its parse).
TranscriptSearch search_lowered_words(const std::vector<std::string>& lowered,
                                      std::string_view query, std::size_t current_match);

// The next (or previous) match, wrapping at either end; 0 without matches.
std::size_t step_match(std::size_t current, std::size_t count, bool backwards);

// "{current + 1} / {count}", "No matches" for an active search without any,
// nothing when the search is inactive.
std::optional<std::string> search_counter(const TranscriptSearch& search);

// {"cmd":"search","current":i or -1,"matches":[...]} for the page's
// transcript controller.
std::string search_command(const TranscriptSearch& search);
base::json::Json search_command_json(const TranscriptSearch& search);

}  // namespace tv

/*
 * Matches a query against single words, steps through the matches and turns the result into the
 * counter text and the page command. Both searches end in search_lowered_words, which keeps the
 * current index in range; the counter and the command rely on that and do not check it again.
 */
#include "ui/transcript/transcript_search.h"

#include "base/json.h"
#include "base/unicode.h"

namespace tv {

TranscriptSearch search_transcript(const std::vector<TranscriptWord>& words, std::string_view query,
                                   std::size_t current_match) {
  // Leaves before lower-casing every word, which a blank query does not need.
  if (base::text::trim(query).empty()) return {};
  std::vector<std::string> lowered;
  lowered.reserve(words.size());
  for (const TranscriptWord& w : words) lowered.push_back(base::text::to_lower(w.w));
  return search_lowered_words(lowered, query, current_match);
}

TranscriptSearch search_lowered_words(const std::vector<std::string>& lowered,
                                      std::string_view query, std::size_t current_match) {
  TranscriptSearch search;
  search.active = !base::text::trim(query).empty();
  if (!search.active) return search;
  const std::string needle = base::text::to_lower(query);
  for (std::size_t i = 0; i < lowered.size(); ++i)
    if (lowered[i].find(needle) != std::string::npos) search.matches.push_back(i);
  search.current = current_match < search.matches.size() ? current_match : 0;
  return search;
}

std::size_t step_match(std::size_t current, std::size_t count, bool backwards) {
  if (count == 0) return 0;
  current %= count;
  // Adding count before subtracting keeps the unsigned value from wrapping below zero: from 0 of
  // 5, a step back gives (0 + 5 - 1) % 5 = 4.
  return backwards ? (current + count - 1) % count : (current + 1) % count;
}

std::optional<std::string> search_counter(const TranscriptSearch& search) {
  if (!search.matches.empty())
    return std::to_string(search.current + 1) + " / " + std::to_string(search.matches.size());
  if (search.active) return "No matches";
  return std::nullopt;
}

base::json::Json search_command_json(const TranscriptSearch& search) {
  base::json::Json command = {{"cmd", "search"}, {"matches", search.matches}};
  // Signed, because -1 stands for no match and an unsigned index could not carry it.
  command["current"] = search.matches.empty() ? std::int64_t{-1}
                                              : static_cast<std::int64_t>(search.current);
  return command;
}

std::string search_command(const TranscriptSearch& search) {
  return base::json::to_compact(search_command_json(search));
}

}  // namespace tv

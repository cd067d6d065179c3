#include "ui/transcript/transcript_search.h"

#include "base/json.h"
#include "base/unicode.h"

namespace tv {

TranscriptSearch search_transcript(const std::vector<TranscriptWord>& words, std::string_view query,
                                   std::size_t current_match) {
  TranscriptSearch search;
  search.active = !base::text::trim(query).empty();
  if (!search.active) return search;
  const std::string needle = base::text::to_lower(query);
  for (std::size_t i = 0; i < words.size(); ++i)
    if (base::text::to_lower(words[i].w).find(needle) != std::string::npos) search.matches.push_back(i);
  search.current = current_match < search.matches.size() ? current_match : 0;
  return search;
}

std::size_t step_match(std::size_t current, std::size_t count, bool backwards) {
  if (count == 0) return 0;
  current %= count;
  return backwards ? (current + count - 1) % count : (current + 1) % count;
}

std::optional<std::string> search_counter(const TranscriptSearch& search) {
  if (!search.matches.empty())
    return std::to_string(search.current + 1) + " / " + std::to_string(search.matches.size());
  if (search.active) return "No matches";
  return std::nullopt;
}

std::string search_command(const TranscriptSearch& search) {
  base::json::Json command = {{"cmd", "search"}, {"matches", search.matches}};
  command["current"] = search.matches.empty() ? std::int64_t{-1}
                                              : static_cast<std::int64_t>(search.current);
  return base::json::to_compact(command);
}

}  // namespace tv

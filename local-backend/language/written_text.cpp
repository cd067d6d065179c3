/*
 * Turns raw words and transcript stretches into presentable text, with each function building a
 * new string from its input. Case changes and length cuts work on decoded characters, so a
 * multi-byte letter is not split, while filler removal follows the tokens' byte offsets. Both
 * title and sentence casing rely on the same first-letter helper.
 */
#include "language/written_text.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"

namespace localbackend::language {
namespace {

bool is_minor(std::string_view lower) {
  static constexpr std::array<std::string_view, 22> kMinor = {
      "a",  "an", "the", "and", "but", "or", "nor", "for", "so",   "yet",  "at",
      "by", "in", "of",  "on",  "to",  "as", "vs",  "via", "with", "from", "into"};
  return std::find(kMinor.begin(), kMinor.end(), lower) != kMinor.end();
}

}  // namespace

std::string upper_first(std::string_view text) {
  const std::u32string chars = base::text::decode(text);
  if (chars.empty()) return std::string(text);
  return base::text::to_upper(base::text::encode(chars[0])) +
         base::text::encode(std::u32string_view(chars).substr(1));
}

std::vector<std::string> title_cased(std::vector<std::string> words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string& w = words[i];
    const std::string lower = base::text::to_lower(w);
    if (lower != w) continue;
    // The first and last words are capitalised even when minor: "the end of" becomes "The End Of".
    if (i > 0 && i + 1 < words.size() && is_minor(lower)) continue;
    w = upper_first(w);
  }
  return words;
}

std::string as_sentence(std::string_view raw) {
  std::string out;
  for (const auto& word : base::text::split_white_space(raw))
    out += (out.empty() ? "" : " ") + std::string(word);
  if (out.empty()) return out;
  out = upper_first(out);
  static constexpr std::array<std::string_view, 5> kMarks = {".", "?", "!", "\u2026", ".\""};
  if (std::none_of(kMarks.begin(), kMarks.end(),
                   [&](std::string_view m) { return out.ends_with(m); })) {
    // Trailing separators give way to the full stop: "so we left," becomes "So we left."
    while (!out.empty() && (out.back() == ',' || out.back() == ';' || out.back() == ':'))
      out.pop_back();
    out += '.';
  }
  return out;
}

std::string without_fillers(std::string_view text, const std::vector<Token>& tokens,
                            const Unit& unit, const std::vector<bool>& filler) {
  std::string out;
  // Start of the text not yet copied. Each filler flushes what precedes it, then moves this past
  // the filler and its following commas and spaces. The filler vector needs an entry for each
  // token visited, since it is indexed unchecked.
  std::size_t at = unit.begin;
  for (std::size_t i = unit.first; i < unit.last && i < tokens.size(); ++i) {
    if (!filler[i]) continue;
    out.append(text.substr(at, tokens[i].begin - at));
    at = tokens[i].end;
    while (at < unit.end && (text[at] == ',' || text[at] == ' ')) ++at;
  }
  if (at < unit.end) out.append(text.substr(at, unit.end - at));
  // A filler that ended the unit leaves its comma before the full stop.
  std::string tidy;
  // For "well, um." the copy leaves "well, ."; on reaching the full stop, the space and comma
  // before it are dropped, giving "well."
  for (char c : out) {
    if ((c == '.' || c == '?' || c == '!' || c == ',') && !tidy.empty())
      while (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == ',')) tidy.pop_back();
    tidy += c;
  }
  return tidy;
}

std::string cut_at_word(std::string_view text, std::size_t max_chars) {
  if (base::text::count_chars(text) <= max_chars) return std::string(text);
  if (max_chars == 0) return {};
  const std::u32string chars = base::text::decode(text);
  std::size_t end = max_chars - 1;  // room for the ellipsis
  // The search starts at the cut itself, so a word ending exactly there is kept. With "Hello
  // world" and a limit of 8, end is 7, the space is found at 5, and the result is "Hello…".
  // Reaching 0 means no usable break, and the cut stays inside the word.
  std::size_t space = end;
  while (space > 0 && !base::text::is_white_space(chars[space])) --space;
  if (space > 0) end = space;
  std::string head(
      base::text::trim_end(base::text::encode(std::u32string_view(chars).substr(0, end))));
  while (!head.empty() && std::string_view(",;:").find(head.back()) != std::string_view::npos)
    head.pop_back();
  return head + "\u2026";
}

}  // namespace localbackend::language

#include "language/post_text.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "base/unicode.h"
#include "language/central_sentences.h"
#include "language/keyphrases.h"
#include "language/language_detect.h"
#include "language/titles.h"
#include "language/word_roles.h"
#include "language/written_text.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kHashtags = 3;
constexpr std::size_t kMaxHashtagChars = 30;
// Without a length asked for, a caption of a few lines.
constexpr std::size_t kDefaultCaptionChars = 400;

// "#honeyBees": letters and digits of the phrase, later words capitalised.
std::string hashtag_of(std::string_view phrase) {
  std::string tag = "#";
  bool first = true;
  for (const auto& word : base::text::split_white_space(phrase)) {
    std::string kept;
    for (char32_t c : base::text::decode(word))
      if (base::text::is_alphanumeric(c)) kept += base::text::encode(c);
    if (kept.empty()) continue;
    kept = base::text::to_lower(kept);
    tag += first ? kept : upper_first(kept);
    first = false;
  }
  return tag;
}

std::string lines(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : "\n") + p;
  return out;
}

// Whether the unit is a sentence the speaker said whole: it opens with a
// capital or a digit and closes with a sentence mark. A clip that starts or
// ends inside a sentence has a fragment at that edge.
bool whole_sentence(std::string_view text, const Unit& u) {
  const std::string_view said = base::text::trim(text.substr(u.begin, u.end - u.begin));
  if (said.empty()) return false;
  const std::u32string letters = base::text::decode(said);
  const char32_t first = letters.front();
  std::size_t last = letters.size();
  while (last > 0 && (letters[last - 1] == U'"' || letters[last - 1] == U')' ||
                      letters[last - 1] == U'\u201d' || letters[last - 1] == U'\u2019'))
    --last;
  // A letter that has no capital form (a digit, a script without case)
  // opens as it is.
  const bool opens = base::text::is_alphanumeric(first) &&
                     base::text::to_upper(base::text::encode(first)) == base::text::encode(first);
  const bool closes =
      last > 0 && std::u32string_view(U".?!\u3002\uff1f\uff01").find(letters[last - 1]) != std::u32string_view::npos;
  return opens && closes;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

std::optional<std::size_t> asked_length(std::string_view prompt) {
  static const std::regex kLength(
      R"((\d{2,5})\s*(characters|chars|caract(e|è)res|Zeichen|caracteres))", std::regex::icase);
  std::optional<std::size_t> out;
  const std::string text(prompt);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kLength);
       it != std::sregex_iterator(); ++it) {
    const std::size_t n = std::stoul((*it)[1].str());
    if (!out || n < *out) out = n;
  }
  return out;
}

bool asks_for_transcript(std::string_view prompt) {
  const std::string lower = base::text::to_lower(prompt);
  return lower.find("---") != std::string::npos && lower.find("transcript") != std::string::npos &&
         lower.find("verbatim") != std::string::npos;
}

std::string_view clip_transcript_of(std::string_view user_message) {
  constexpr std::string_view kLabel = "Clip transcript:\n";
  if (auto at = user_message.find(kLabel); at != std::string_view::npos)
    return base::text::trim(user_message.substr(at + kLabel.size()));
  return base::text::trim(user_message);
}

std::string post_caption(std::string_view transcript, std::size_t max_chars) {
  const std::vector<Token> tokens = tokenize(transcript);
  if (tokens.empty()) return {};
  const std::string language = detect_language(transcript, tokens);
  const std::vector<Unit> units = units_of(transcript, tokens);
  const std::string title = clip_title_for(transcript);

  // The most central sentence said whole that fits beside the title; in
  // text without sentence marks, the most central run of words.
  const std::size_t title_chars = base::text::count_chars(title) + 1;
  const std::size_t room = max_chars > title_chars ? max_chars - title_chars : 0;
  const std::vector<bool> filler = filler_flags(tokens, language);
  std::string sentence, fallback;
  for (std::size_t u : central_units(tokens, units, language, units.size())) {
    std::string said = as_sentence(without_fillers(transcript, tokens, units[u], filler));
    if (fallback.empty()) fallback = said;
    if (whole_sentence(transcript, units[u]) && base::text::count_chars(said) <= room) {
      sentence = std::move(said);
      break;
    }
  }
  const bool any_whole = std::any_of(units.begin(), units.end(),
                                     [&](const Unit& u) { return whole_sentence(transcript, u); });
  if (!any_whole) sentence = fallback;
  std::vector<std::string> tags;
  for (const Keyphrase& k : keyphrases(transcript, tokens, units, language, kHashtags * 2)) {
    std::string tag = hashtag_of(k.text);
    if (tag.size() > 1 && base::text::count_chars(tag) <= kMaxHashtagChars &&
        std::find(tags.begin(), tags.end(), tag) == tags.end())
      tags.push_back(std::move(tag));
    if (tags.size() == kHashtags) break;
  }

  // Shorter by steps: hashtags off one by one, then (text without sentences
  // only) the sentence cut, then the sentence gone, then a shorter title
  // (a whole sentence cut short would read as a fragment).
  auto fits = [&](const std::string& s) { return base::text::count_chars(s) <= max_chars; };
  std::string out = lines({title, sentence, joined(tags)});
  while (!fits(out) && !tags.empty()) {
    tags.pop_back();
    out = lines({title, sentence, joined(tags)});
  }
  if (fits(out)) return out;
  const std::size_t head = base::text::count_chars(title) + 1;
  if (!any_whole && max_chars > head + 20) return lines({title, cut_at_word(sentence, max_chars - head)});
  return cut_at_word(clip_title_for(transcript, max_chars), max_chars);
}

std::string post_text_for(std::string_view prompt, std::string_view user_message) {
  const std::string_view transcript = clip_transcript_of(user_message);
  std::string caption =
      post_caption(transcript, asked_length(prompt).value_or(kDefaultCaptionChars));
  if (!asks_for_transcript(prompt)) return caption;
  return caption + "\n\n---\n\n" + std::string(transcript);
}

}  // namespace localbackend::language

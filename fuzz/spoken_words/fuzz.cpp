// The words a named speech server sends (or the built-in recogniser hears),
// through every step that reads them: sentences written into them, then the
// transcript made from them read by the built-in language features (titles,
// summary, chapters, topics, tags, clip topics, the post caption).
//
// The first byte picks the language, the second how many clips to ask for;
// the rest is the words, one a space or line. A word's time follows the one
// before it, with a gap drawn from its first byte; a word "@<ms>" moves the
// clock to that time instead, backwards or far ahead, as a hostile server's
// times may.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/unicode.h"
#include "fuzz/support/fuzz_support.h"
#include "language/clip_topics.h"
#include "language/metadata_fields.h"
#include "language/paragraph_breaks.h"
#include "language/post_text.h"
#include "language/spoken_sentences.h"
#include "language/titles.h"

namespace {

namespace lang = localbackend::language;

std::vector<lang::SpokenWord> words_of(std::string_view text) {
  std::vector<lang::SpokenWord> words;
  std::int64_t clock = 0;
  for (auto token : base::text::split_white_space(text)) {
    if (token.size() > 1 && token[0] == '@') {
      if (auto at = base::parse_int(token.substr(1))) clock = *at;
      continue;
    }
    const auto first = static_cast<unsigned char>(token[0]);
    const std::int64_t gap = (first % 16) * 60;  // 0 to 900 ms
    const std::int64_t length = 80 * static_cast<std::int64_t>(std::min<std::size_t>(token.size(), 12));
    const std::int64_t start = clock + gap;
    words.push_back({std::string(token), start, start + length});
    clock = start + length;
  }
  return words;
}

bool ends_sentence(std::string_view word) {
  return !word.empty() && (word.back() == '.' || word.back() == '?' || word.back() == '!');
}

// The transcript's text as the backend writes it: words joined by spaces, a
// blank line where a sentence ends before a pause long for this speaker.
std::string transcript_text(const std::vector<lang::SpokenWord>& words, const std::vector<std::string>& texts) {
  std::vector<bool> ends;
  for (const std::string& t : texts) ends.push_back(ends_sentence(t));
  const std::vector<bool> breaks = lang::paragraph_breaks(words, ends);
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) text += breaks[i] ? "\n\n" : " ";
    text += texts[i];
  }
  return text;
}

// Whether `phrase`'s words are a run of `text`'s words, as the program
// places a chapter by its first words: by their letters and digits, whatever
// marks, spaces or line breaks lie around them.
std::vector<std::string> bare_words(std::string_view text) {
  std::vector<std::string> out;
  for (auto word : base::text::split_white_space(text))
    if (auto bare = lang::bare_word(word); !bare.empty()) out.push_back(std::move(bare));
  return out;
}

bool words_run_in(std::string_view phrase, std::string_view text) {
  const auto wanted = bare_words(phrase);
  const auto words = bare_words(text);
  return wanted.empty() || std::search(words.begin(), words.end(), wanted.begin(), wanted.end()) != words.end();
}

void require_text(const std::string& out, bool valid_input, std::size_t max_chars, const char* what) {
  if (valid_input) tv::fuzz::require(base::text::is_valid_utf8(out), what);
  if (max_chars && valid_input) tv::fuzz::require(base::text::count_chars(out) <= max_chars, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  static constexpr std::array<std::string_view, 3> kLanguages = {"en", "de", ""};
  const std::string_view language = kLanguages[in.take_u64(1) % kLanguages.size()];
  const std::size_t wanted = in.take_u64(1) % 8;
  const std::string_view rest = in.rest();
  const bool valid = base::text::is_valid_utf8(rest);

  const std::vector<lang::SpokenWord> words = words_of(rest);
  const std::vector<std::string> texts = lang::punctuate_speech(words, language);
  tv::fuzz::require(texts.size() == words.size(), "one text a word");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    tv::fuzz::require(!texts[i].empty(), "a word keeps a text");
    require_text(texts[i], valid, 0, "a written word is valid text");
  }

  const std::string text = transcript_text(words, texts);
  require_text(lang::video_title_for(text), valid, 0, "a video title is valid text");
  require_text(lang::clip_title_for(text, 60), valid, 60, "a clip title keeps its length");
  require_text(lang::summary_of(text, 300), valid, 300, "a summary keeps its length");
  require_text(lang::post_caption(text, 200), valid, 200, "a caption keeps its length");
  for (const auto& title : lang::alternative_titles(text, 70, 3))
    require_text(title, valid, 70, "a title alternative keeps its length");
  for (const auto& name : lang::topic_names_of(text, 5)) require_text(name, valid, 0, "a topic name is valid text");
  for (const auto& tag : lang::tags_of(text, 10)) require_text(tag, valid, 0, "a tag is valid text");

  const auto chapters = lang::chapters_of(text, 3, 10, 60);
  tv::fuzz::require(chapters.size() <= 10, "no more chapters than asked");
  for (const auto& chapter : chapters) {
    if (valid) tv::fuzz::require(words_run_in(chapter.start_words, text), "a chapter starts at words of the text");
    require_text(chapter.title, valid, 60, "a chapter title keeps its length");
  }

  std::size_t end = 0;
  for (const auto& topic : lang::clip_topics(text, wanted)) {
    tv::fuzz::require(end <= topic.begin && topic.begin <= topic.end && topic.end <= text.size(),
                      "clip topics lie in the text in order");
    end = topic.end;
  }
  return 0;
}

/*
 * Tidies a list of words in place of a punctuation model: English contractions get their
 * apostrophes, sentence starts a capital, some English "but"s a comma before them, and the last
 * word a closing mark. Sentences are told apart by the marks the words already carry. Words are
 * changed where they stand and none is added or removed, so output word i still answers to input
 * word i.
 */
#include "language/punctuation_rules.h"

#include <map>
#include <unordered_set>

#include "base/unicode.h"

namespace localbackend::language {
namespace {

// Only spellings that are not words of their own: "its", "ill", "well",
// "lets", "hell", "wed", "shell" stay as they are.
const std::map<std::string_view, std::string_view>& contractions() {
  static const std::map<std::string_view, std::string_view> table = {
      {"i", "I"},           {"im", "I'm"},         {"i'm", "I'm"},        {"ive", "I've"},
      {"i've", "I've"},     {"i'll", "I'll"},      {"i'd", "I'd"},        {"dont", "don't"},
      {"doesnt", "doesn't"}, {"didnt", "didn't"},  {"cant", "can't"},     {"wont", "won't"},
      {"isnt", "isn't"},    {"arent", "aren't"},   {"wasnt", "wasn't"},   {"werent", "weren't"},
      {"havent", "haven't"}, {"hasnt", "hasn't"},  {"hadnt", "hadn't"},   {"wouldnt", "wouldn't"},
      {"couldnt", "couldn't"}, {"shouldnt", "shouldn't"}, {"youre", "you're"},
      {"theyre", "they're"}, {"youve", "you've"},  {"weve", "we've"},     {"theyve", "they've"},
      {"youll", "you'll"},  {"theyll", "they'll"}, {"thats", "that's"},   {"whats", "what's"},
      {"theres", "there's"}, {"heres", "here's"},  {"wheres", "where's"}, {"shes", "she's"}};
  return table;
}

// Words that open a question when they open a sentence ("don't" opens
// orders more often than questions).
bool opens_question(std::string_view lower) {
  static const std::unordered_set<std::string_view> words = {
      "what", "where", "when", "why", "how", "who", "which", "whose", "is", "are", "was",
      "were", "do", "does", "did", "can", "could", "would", "will", "should", "shall", "have",
      "has", "may", "isn't", "aren't"};
  return words.contains(lower);
}

bool ends_sentence(std::string_view word) {
  return !word.empty() && std::string_view(".?!").find(word.back()) != std::string_view::npos;
}

bool ends_with_mark(std::string_view word) {
  return !word.empty() && std::string_view(".?!,;:").find(word.back()) != std::string_view::npos;
}

// The word split around its letters: leading marks, the word, trailing marks.
struct Parts {
  std::string lead, body, tail;
};

// The three parts joined give the word back unchanged. A word of marks alone lands wholly in the
// lead, with an empty body.
Parts parts_of(const std::string& word) {
  std::size_t a = 0, b = word.size();
  auto is_mark = [](char c) { return std::string_view("\"'([¿¡.,;:?!)]").find(c) != std::string_view::npos; };
  while (a < b && is_mark(word[a])) ++a;
  while (b > a && is_mark(word[b - 1])) --b;
  return {word.substr(0, a), word.substr(a, b - a), word.substr(b)};
}

std::string capitalised(const std::string& word) {
  Parts p = parts_of(word);
  auto chars = base::text::decode(p.body);
  if (chars.empty()) return word;
  const std::string first = base::text::encode(chars.front());
  // Bytes that are not UTF-8 decode to a stand-in of another length.
  if (!p.body.starts_with(first)) return word;
  // Skips the first letter by its encoded length, since it may take several bytes. Marks stay
  // around it: "(hello," becomes "(Hello,".
  return p.lead + base::text::to_upper(first) + p.body.substr(first.size()) + p.tail;
}

}  // namespace

std::vector<std::string> punctuate(const std::vector<std::string>& input,
                                   std::string_view language) {
  std::vector<std::string> words = input;
  const bool english = language == "en";
  // Runs before the sentence pass, so that "isnt" is already "isn't" when the last sentence's
  // opening word is looked up among the question words.
  if (english)
    for (auto& w : words) {
      Parts p = parts_of(w);
      const std::string lower = base::text::to_lower(p.body);
      auto hit = contractions().find(lower);
      if (hit == contractions().end()) continue;
      // "Dont" at a sentence start becomes "Don't"; "DONT" is left alone.
      if (p.body == lower || p.body == "I")
        w = p.lead + std::string(hit->second) + p.tail;
      else if (p.body == capitalised(lower))
        w = p.lead + capitalised(std::string(hit->second)) + p.tail;
    }

  std::size_t sentence_start = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i == sentence_start) words[i] = capitalised(words[i]);
    // The comma needs two words before "but" in its sentence and one after it: "it is small but
    // strong" gets "small,", while "small but strong" stays as it is. A mark already before "but",
    // or one opening it as in "(but", also rules the comma out.
    if (english && i > sentence_start + 1 && i + 1 < words.size() && !ends_with_mark(words[i - 1]) &&
        base::text::to_lower(parts_of(words[i]).body) == "but" && parts_of(words[i]).lead.empty())
      words[i - 1] += ',';
    if (ends_sentence(words[i])) sentence_start = i + 1;
  }

  // Text that stops without a sentence mark is closed here. A trailing comma, semicolon or colon
  // goes first, so "what time is it," ends in "it?" and not "it,?".
  if (!words.empty() && !ends_sentence(words.back())) {
    std::string& last = words.back();
    while (!last.empty() && std::string_view(",;:").find(last.back()) != std::string_view::npos)
      last.pop_back();
    // Only the opening word of the unfinished last sentence decides; other languages get a full
    // stop.
    const bool question =
        english && sentence_start < words.size() &&
        opens_question(base::text::to_lower(parts_of(words[sentence_start]).body));
    last += question ? '?' : '.';
  }
  return words;
}

}  // namespace localbackend::language

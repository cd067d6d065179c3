#include "language/spoken_sentences.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/unicode.h"
#include "language/punctuation_rules.h"
#include "language/sentence_end_model.h"

namespace localbackend::language {
namespace {

// What a word tells of a sentence end: after it (`end`) and before it
// (`start`), as weights added to the pause's. Unlisted words weigh nothing.
struct Cue {
  double end = 0;
  double start = 0;
};

// Determiners, prepositions, conjunctions, subject pronouns and auxiliaries
// leave their phrase open; a pause after them is the speaker thinking.
// Relative words, "of" and "than" continue one; a sentence seldom opens with
// them in speech read or spoken freely.
const std::unordered_map<std::string_view, Cue>& cues() {
  constexpr double kOpen = -4;      // never ends a sentence
  constexpr double kLeansOn = -4.5; // seldom starts one
  constexpr double kJoins = -2;     // starts one now and then
  constexpr double kOpens = 0.7;    // often starts one
  static const std::unordered_map<std::string_view, Cue> table = {
      {"a", {kOpen, kOpens}},       {"an", {kOpen, kOpens}},      {"the", {kOpen, kOpens}},
      {"of", {kOpen, kLeansOn}},    {"to", {kOpen, kJoins}},      {"in", {kOpen, 0}},
      {"into", {kOpen, kJoins}},    {"on", {kOpen, kJoins}},      {"onto", {kOpen, kJoins}},
      {"at", {kOpen, kJoins}},      {"by", {kOpen, kJoins}},      {"for", {kOpen, kJoins}},
      {"from", {kOpen, kJoins}},    {"with", {kOpen, kJoins}},    {"about", {kOpen, kJoins}},
      {"as", {kOpen, kJoins}},      {"than", {kOpen, kLeansOn}},  {"and", {kOpen, kJoins}},
      {"or", {kOpen, kLeansOn}},    {"nor", {kOpen, kLeansOn}},   {"but", {kOpen, kJoins}},
      {"because", {kOpen, kJoins}}, {"if", {kOpen, kOpens}},      {"my", {kOpen, kOpens}},
      {"your", {kOpen, kOpens}},    {"his", {kOpen, 0}},          {"our", {kOpen, kOpens}},
      {"their", {kOpen, 0}},        {"its", {kOpen, kOpens}},     {"whose", {kOpen, kLeansOn}},
      {"which", {kOpen, kLeansOn}}, {"whom", {kOpen, kLeansOn}},  {"who", {kOpen, kJoins}},
      {"is", {kOpen, kJoins}},      {"are", {kOpen, kJoins}},     {"was", {kOpen, kJoins}},
      {"were", {kOpen, kJoins}},    {"am", {kOpen, kLeansOn}},    {"be", {kOpen, kJoins}},
      {"been", {kOpen, kLeansOn}},  {"has", {kOpen, kJoins}},     {"have", {kOpen, kJoins}},
      {"had", {kOpen, kJoins}},     {"will", {kOpen, kJoins}},    {"would", {kOpen, kJoins}},
      {"can", {kOpen, kJoins}},     {"could", {kOpen, kJoins}},   {"should", {kOpen, kJoins}},
      {"must", {kOpen, kJoins}},    {"may", {kOpen, kJoins}},     {"might", {kOpen, kJoins}},
      {"shall", {kOpen, kJoins}},   {"very", {kOpen, 0}},         {"i", {kOpen, kOpens}},
      {"we", {kOpen, kOpens}},      {"they", {kOpen, kOpens}},    {"he", {kOpen, kOpens}},
      {"she", {kOpen, kOpens}},     {"every", {kOpen, kOpens}},   {"each", {-2, kOpens}},
      {"such", {kOpen, kOpens}},    {"where", {-3, kOpens}},      {"when", {-3, kOpens}},
      {"while", {kOpen, kOpens}},   {"whether", {kOpen, kJoins}}, {"although", {kOpen, kOpens}},
      {"not", {-2, kJoins}},        {"that", {-2, kJoins}},       {"also", {-2, kJoins}},
      {"then", {0, kOpens}},        {"this", {-1, kOpens}},       {"these", {0, kOpens}},
      {"it", {0, kOpens}},          {"you", {0, kOpens}},         {"there", {0, kOpens}},
      {"so", {0, kOpens}},          {"now", {0, kOpens}},         {"most", {-1, kOpens}},
      {"many", {-1, kOpens}},       {"some", {-1, kOpens}},       {"after", {kOpen, kOpens}},
      {"before", {-1, kOpens}},     {"what", {-2, kOpens}},       {"how", {-2, kOpens}},
      {"why", {-1, kOpens}},        {"s", {kOpen, kLeansOn}},     {"i'm", {kOpen, kOpens}},
      {"we're", {kOpen, kOpens}},   {"they're", {kOpen, kOpens}}, {"you're", {kOpen, kOpens}},
      {"it's", {kOpen, kOpens}},    {"there's", {kOpen, kOpens}}, {"that's", {kOpen, kOpens}},
      {"let's", {kOpen, kOpens}},   {"don't", {kOpen, kOpens}},   {"isn't", {-2, 0}},
  };
  return table;
}

Cue cue_of(const std::string& bare) {
  auto it = cues().find(bare);
  return it == cues().end() ? Cue{} : it->second;
}

// The pause's weight: even with the words at about 230 ms, and from 0.65 s
// on it outweighs any one word. Fitted on synthesised speech through the
// built-in recogniser, whose word times run a little into the silence after
// a word, and whose words at a sentence end are often wrong (a technical
// word heard as "and" or "for"): the pause is trusted more than the word.
double pause_weight(std::int64_t gap_ms) {
  return std::clamp((static_cast<double>(gap_ms) - 230.0) / 50.0, -4.0, 8.0);
}

// A sentence of one or two words is rare outside replies ("Yes.").
constexpr std::size_t kShortSentence = 3;
constexpr double kShortWeight = -2.5;

// The pause's and the rules' weight as the model's evidence: a weight of 1
// is this natural-log likelihood ratio, an end weighs this much more than
// the model trained on written prose would say (speech has shorter
// sentences), and no evidence outside the words is beyond doubt: past the
// cap the words can still overrule it. Fitted on a spoken set of another
// seed than the benchmark's.
constexpr double kModelScale = 4;
constexpr double kModelPrior = 2;
constexpr double kModelCap = 8;
constexpr double kModelShortWeight = -5;

// Words that ask when they open a sentence and are followed by one of
// `asked`: "do you", "is it", "how does".
bool asks(const std::string& first, const std::string& second) {
  static const std::unordered_set<std::string_view> auxiliaries = {
      "is", "are", "was", "were", "do", "does", "did", "can", "could", "would", "will",
      "should", "shall", "have", "has", "may", "isn't", "aren't", "don't", "doesn't", "didn't"};
  static const std::unordered_set<std::string_view> wh = {"what", "where", "when", "why",
                                                          "how",  "who",   "which"};
  static const std::unordered_set<std::string_view> subjects = {
      "you", "we", "i", "it", "they", "he", "she", "there", "this", "that", "the", "a", "an",
      "anyone", "anybody", "someone", "your", "our", "my", "these", "those"};
  if (auxiliaries.contains(first)) return subjects.contains(second);
  if (wh.contains(first)) return auxiliaries.contains(second) || first == "why" || first == "how";
  return false;
}

}  // namespace

std::string bare_word(std::string_view text) {
  std::string out;
  for (char32_t c : base::text::decode(text))
    if (base::text::is_alphanumeric(c) || c == U'\'' || c == U'\u2019')
      out += c == U'\u2019' ? std::string("'") : base::text::encode(c);
  while (!out.empty() && out.front() == '\'') out.erase(out.begin());
  while (!out.empty() && out.back() == '\'') out.pop_back();
  return base::text::to_lower(out);
}

std::vector<bool> sentence_ends(const std::vector<SpokenWord>& words, std::string_view language,
                                EndEvidence evidence) {
  std::vector<bool> ends(words.size(), false);
  if (words.empty()) return ends;
  std::vector<std::string> bare;
  bare.reserve(words.size());
  const bool english = language == "en";
  for (const auto& w : words) bare.push_back(english ? bare_word(w.text) : std::string());
  // The evidence at each gap besides the model's, in the rules' weights.
  std::vector<double> weights(words.size() - 1);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    weights[i] = pause_weight(words[i + 1].start_ms - words[i].end_ms);
    if (evidence.word_rules) weights[i] += cue_of(bare[i]).end + cue_of(bare[i + 1]).start;
  }
  double short_weight = kShortWeight;
  const SentenceEndModel& model = SentenceEndModel::english();
  if (english && evidence.model && !model.empty()) {
    for (double& w : weights) w = std::clamp(kModelScale * w + kModelPrior, -kModelCap, kModelCap);
    // The model's log odds of an end; a short sentence asks more of them.
    const std::vector<double> p = model.end_probabilities(bare, weights);
    for (std::size_t i = 0; i < p.size(); ++i)
      weights[i] = std::log(std::max(p[i], 1e-12) / std::max(1 - p[i], 1e-12));
    short_weight = kModelShortWeight;
  }
  std::size_t since_end = 0;  // words in the sentence so far
  for (std::size_t i = 0; i < weights.size(); ++i) {
    ++since_end;
    if (weights[i] + (since_end < kShortSentence ? short_weight : 0) > 0) {
      ends[i] = true;
      since_end = 0;
    }
  }
  ends.back() = true;
  return ends;
}

std::vector<std::string> punctuate_speech(const std::vector<SpokenWord>& words,
                                          std::string_view language) {
  const std::vector<bool> ends = sentence_ends(words, language);
  const bool english = language == "en";
  std::vector<std::string> texts;
  texts.reserve(words.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string text = words[i].text;
    if (ends[i] && !text.empty()) {
      while (!text.empty() && std::string_view(",;:").find(text.back()) != std::string_view::npos)
        text.pop_back();
      if (!text.empty() && std::string_view(".?!").find(text.back()) == std::string_view::npos) {
        const bool question =
            english && i > start && asks(bare_word(words[start].text), bare_word(words[start + 1].text));
        text += question ? '?' : '.';
      }
    }
    texts.push_back(std::move(text));
    if (ends[i]) start = i + 1;
  }
  // Capitals at sentence starts and for "I"; the rules keep one text a word.
  std::vector<std::string> out = punctuate(texts, language);
  out.resize(words.size());
  return out;
}

bool carries_sentences(const std::vector<SpokenWord>& words) {
  return std::any_of(words.begin(), words.end(), [](const SpokenWord& w) {
    return !w.text.empty() && std::string_view(".?!").find(w.text.back()) != std::string_view::npos;
  });
}

}  // namespace localbackend::language

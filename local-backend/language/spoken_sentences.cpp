#include "language/spoken_sentences.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/unicode.h"
#include "language/punctuation_rules.h"

namespace localbackend::language {
namespace {

// A sentence of one or two words is rare outside replies ("Yes.").
constexpr std::size_t kShortSentence = 3;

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

double halting_degree(const std::vector<SpokenWord>& words, double steady_up_to, double halting_from) {
  if (words.size() < kWordsToJudgeHabit) return 1;
  if (halting_from <= steady_up_to) return long_pauses_per_word(words) >= halting_from ? 1 : 0;
  return std::clamp((long_pauses_per_word(words) - steady_up_to) / (halting_from - steady_up_to), 0.0, 1.0);
}

EndWeights fitted_weights(EndEvidence evidence, double halting) {
  // Fitted by sentence_end_fit on a spoken set of seed 5901 (the benchmark
  // reports seed 59). With the word rules, each end of the way from one
  // kind of speaker to the other is fitted on that kind alone (the set's
  // clean and conversational samples), and the bounds of halting_degree on
  // both together. Pausing between sentences only, the pause against the
  // usual gaps nearby all but decides (an end at about 220 ms among words
  // said without gaps), the word before a gap counting only near that
  // length: the word after it told nothing more there. Pausing inside
  // sentences too, the pause counts in 50 ms steps and the word before a
  // gap as its table says, in the same steps ("the" as 200 ms against an
  // end; the set never pauses after such a word, so that weight is held,
  // not fitted), the word after it about four times as much. Without the
  // word rules, the pause counts against the speaker's usual gaps nearby,
  // which fits a little better alone. The end model, given its say, adds
  // all but nothing beside the word rules and without them.
  if (evidence.word_rules) {
    const EndWeights halting_weights = {.bias = -0.025, .pause = 0.207, .end_word = 0.207, .start_word = 0.915,
                                        .short_sentence = -2.5};
    const EndWeights steady = {.bias = -29.353, .relative_pause = 17.332, .end_word = 1, .short_sentence = -2.5};
    return blended(steady, halting_weights, halting);
  }
  if (evidence.model)
    return {.bias = -4.575, .relative_pause = 2.798, .model = 0.062, .model_end_word = 0.087,
            .model_start_word = 0.025, .short_sentence = -3.516};
  return {.bias = -4.575, .relative_pause = 2.798, .short_sentence = -3.516};
}

std::vector<bool> place_ends(const std::vector<GapCues>& cues, const std::vector<std::string>& bare,
                             const EndWeights& weights, const SentenceEndModel& model) {
  std::vector<bool> ends(cues.size() + 1, false);
  std::vector<double> scores(cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) scores[i] = linear_score(weights, cues[i]);
  if (weights.joint && weights.model != 0 && !model.empty() && bare.size() == ends.size()) {
    // The other cues as the model's outside evidence; its log odds, scaled,
    // are the score.
    const std::vector<double> p = model.end_probabilities(bare, scores);
    for (std::size_t i = 0; i < p.size(); ++i)
      scores[i] = weights.model * std::log(std::max(p[i], 1e-12) / std::max(1 - p[i], 1e-12));
  }
  std::size_t since_end = 0;  // words in the sentence so far
  for (std::size_t i = 0; i < scores.size(); ++i) {
    ++since_end;
    if (scores[i] + (since_end < kShortSentence ? weights.short_sentence : 0) > 0) {
      ends[i] = true;
      since_end = 0;
    }
  }
  ends.back() = true;
  return ends;
}

std::vector<bool> sentence_ends(const std::vector<SpokenWord>& words, std::string_view language,
                                EndEvidence evidence) {
  if (words.empty()) return {};
  const bool english = language == "en";
  std::vector<std::string> bare;
  bare.reserve(words.size());
  for (const auto& w : words) bare.push_back(english ? bare_word(w.text) : std::string());
  // Other languages are read by their pauses alone.
  if (!english) evidence = {.word_rules = false, .model = false};
  const EndWeights weights = fitted_weights(evidence, halting_degree(words));
  // The model's pass over every word is left out where its cues weigh
  // nothing, as beside the word rules.
  const bool reads_model =
      weights.model != 0 || weights.model_end_word != 0 || weights.model_start_word != 0;
  static const SentenceEndModel no_model;
  const SentenceEndModel& model = reads_model ? SentenceEndModel::english() : no_model;
  return place_ends(gap_cues(words, bare, language, model), bare, weights, model);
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
      // A server that sends its commas as words of their own: the comma
      // gives way to the full stop, and the word keeps a text.
      if (text.empty()) text = ".";
      if (std::string_view(".?!").find(text.back()) == std::string_view::npos) {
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

#pragma once
// A hidden-event model of sentence ends: a trigram model of English words in
// which a sentence end is one more word ("<s>"), trained at build time on
// documentation prose (train_sentence_end_model.py). Between each two
// recognised words an end may or may not hide; the model weighs both readings
// of the whole run of words at once (forward and backward over the two
// states of each gap), and outside evidence at each gap (the pause) joins as a
// likelihood ratio, so that the answer is the probability of an end there
// given the words and the pauses together.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace localbackend::language {

class SentenceEndModel {
 public:
  // The model built into the program, read once on first use.
  static const SentenceEndModel& english();
  // A model from its text: lines "<count>\t<w1> [w2 [w3]]", "#" comments.
  // Malformed lines are skipped.
  static SentenceEndModel parse(std::string_view text);

  // log P(w | a b), interpolated down to the single word; "<s>" stands for
  // an end and words the model never saw for "<unk>".
  double log_prob(std::string_view a, std::string_view b, std::string_view w) const;
  // log P(w | b) and log P(w), the shorter contexts alone.
  double log_prob(std::string_view b, std::string_view w) const;
  double log_prob(std::string_view w) const;

  // For words w0..wn-1 (bare, lower case) and, per gap between word i and
  // i+1, the outside evidence for an end there as a natural-log likelihood
  // ratio (n-1 values): the probability that a sentence ends after word i.
  // The last word always ends one, so it has no gap.
  std::vector<double> end_probabilities(const std::vector<std::string>& words,
                                        const std::vector<double>& gap_evidence) const;

  bool empty() const { return total_ == 0; }

 private:
  struct Context {
    double total = 0;  // times the context was followed by any word
    double types = 0;  // distinct words that followed it
  };
  std::string_view known(std::string_view word) const;
  double unigram(std::string_view w) const;
  double interpolated(const std::string& context, const std::string& gram, double lower) const;

  std::unordered_map<std::string, double> counts_;     // "w", "a w", "a b w"
  std::unordered_map<std::string, Context> contexts_;  // "a", "a b"
  double total_ = 0;
  double vocabulary_ = 0;
};

}  // namespace localbackend::language

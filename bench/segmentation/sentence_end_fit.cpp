// sentence_end_fit: fits how the cues of a sentence end are weighed
// (sentence_end_cues.h) on recognised words dumped by spoken_structure_bench
// --dump, and scores the shipped weights on another dump.
//
//   sentence_end_fit fit TRAIN.jsonl    fitted weights for each choice of
//                                       evidence, with their F1 on TRAIN
//   sentence_end_fit score SET.jsonl    F1 per bucket of the shipped weights
//   sentence_end_fit blend TRAIN.jsonl  the bounds of halting_degree that
//                                       suit the shipped weights best
//   sentence_end_fit sweep SET.jsonl    the shipped weights with the bias of
//                                       a halting speaker moved: F1 and the
//                                       sentences whose both bounds are right
//
// A third argument names a model file (train_sentence_end_model.py's
// output) to read instead of the one built in: another training text
// measured without a rebuild.
//
// Fitting: a logistic regression of "a reference sentence ends here" on the
// cues (Newton's method), then a search one weight at a time (and the
// penalty for very short sentences) for the best mean of the buckets' F1,
// from that start, from the model reading the other cues as its evidence
// (joint) and from the best weights of each choice with less evidence; each
// choice with the pause itself and with the pause against the usual gaps.
// Every cue weighs for an end the way it reads, never against it. Fit on a
// seed of the spoken set apart from the one the benchmark reports:
//
//   python3 bench/segmentation/make_spoken_set.py DIR --seed 5901 --samples 10 > train.jsonl
//   build/bench/segmentation/spoken_structure_bench train.jsonl --dump train-words.jsonl
//   build/bench/segmentation/sentence_end_fit fit train-words.jsonl
//
// The word rules' weights are fitted apart for each kind of speaker: `fit`
// on the clean samples alone gives those of a speaker who pauses between
// sentences only, on the conversational ones alone those of one who pauses
// inside them too (grep '"bucket":"clean"' train-words.jsonl > clean.jsonl);
// with both in fitted_weights, `blend` on the whole dump places the bounds
// between them.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "language/spoken_sentences.h"

namespace lang = localbackend::language;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "sentence_end_fit: %s\n", what.c_str());
  std::exit(1);
}

constexpr double kWindowMs = 600;

struct Sample {
  std::string bucket;
  std::vector<lang::SpokenWord> words;
  std::vector<std::string> bare;
  std::vector<std::int64_t> ends;  // reference sentence ends
  std::vector<lang::GapCues> cues;
  std::vector<bool> label;  // per gap: a reference end falls there
};

const lang::SentenceEndModel* g_model = nullptr;

const lang::SentenceEndModel& model() { return g_model ? *g_model : lang::SentenceEndModel::english(); }

std::vector<Sample> read_dump(const char* path) {
  std::vector<Sample> out;
  std::ifstream in(path);
  if (!in) die(std::string("cannot read ") + path);
  std::string line;
  while (std::getline(in, line)) {
    auto doc = base::json::parse(line);
    if (!doc) die("bad line in " + std::string(path));
    Sample s;
    s.bucket = (*doc)["bucket"];
    for (const auto& w : (*doc)["words"]) {
      s.words.push_back({w["w"], w["s"], w["e"]});
      s.bare.push_back(w["w"]);
    }
    for (const auto& e : (*doc)["ends"]) s.ends.push_back(e);
    if (s.words.size() < 2) continue;
    s.cues = lang::gap_cues(s.words, s.bare, "en", model());
    // Each reference end marks the gap after the word that ends nearest it.
    s.label.assign(s.cues.size(), false);
    for (std::int64_t r : s.ends) {
      std::size_t best = s.words.size();
      for (std::size_t i = 0; i < s.words.size(); ++i)
        if (std::llabs(s.words[i].end_ms - r) <= kWindowMs &&
            (best == s.words.size() || std::llabs(s.words[i].end_ms - r) < std::llabs(s.words[best].end_ms - r)))
          best = i;
      if (best < s.cues.size()) s.label[best] = true;
    }
    out.push_back(std::move(s));
  }
  return out;
}

struct Counts {
  double hits = 0, predicted = 0, reference = 0;
  double f1() const { return hits ? 2 * hits / (predicted + reference) : 0; }
};

// As the benchmark scores: one-to-one matches within the window by word end.
void score(const Sample& s, const std::vector<bool>& ends, Counts& c) {
  std::vector<bool> used(s.ends.size(), false);
  c.reference += static_cast<double>(s.ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (!ends[i]) continue;
    ++c.predicted;
    const std::int64_t p = s.words[i].end_ms;
    std::size_t best = s.ends.size();
    for (std::size_t r = 0; r < s.ends.size(); ++r)
      if (!used[r] && std::llabs(s.ends[r] - p) <= kWindowMs &&
          (best == s.ends.size() || std::llabs(s.ends[r] - p) < std::llabs(s.ends[best] - p)))
        best = r;
    if (best < s.ends.size()) used[best] = true, ++c.hits;
  }
}

std::map<std::string, Counts> by_bucket(const std::vector<Sample>& set, const lang::EndWeights& w) {
  std::map<std::string, Counts> out;
  for (const auto& s : set) score(s, lang::place_ends(s.cues, s.bare, w, model()), out[s.bucket]);
  return out;
}

// The same with each sample's own weights, as the speaker's pauses choose
// them.
template <typename WeightsOf>
std::map<std::string, Counts> by_bucket_of(const std::vector<Sample>& set, WeightsOf weights_of) {
  std::map<std::string, Counts> out;
  for (const auto& s : set) score(s, lang::place_ends(s.cues, s.bare, weights_of(s), model()), out[s.bucket]);
  return out;
}

void print_counts(const std::map<std::string, Counts>& buckets) {
  for (const auto& [bucket, c] : buckets)
    std::printf("    %s F1 %.3f (P %.3f R %.3f)\n", bucket.c_str(), c.f1(), c.predicted ? c.hits / c.predicted : 0,
                c.reference ? c.hits / c.reference : 0);
}

double objective(const std::vector<Sample>& set, const lang::EndWeights& w) {
  double sum = 0;
  const auto buckets = by_bucket(set, w);
  for (const auto& [name, c] : buckets) sum += c.f1();
  return buckets.empty() ? 0 : sum / static_cast<double>(buckets.size());
}

// The weights as a vector, in GapCues' order after the bias.
constexpr std::size_t kTerms = 8;
std::array<double*, kTerms> terms(lang::EndWeights& w) {
  return {&w.bias, &w.pause, &w.relative_pause, &w.end_word, &w.start_word, &w.model, &w.model_end_word,
          &w.model_start_word};
}
std::array<double, kTerms> features(const lang::GapCues& c) {
  return {1, c.pause, c.relative_pause, c.end_word, c.start_word, c.model, c.model_end_word, c.model_start_word};
}

constexpr double kEndWordWeight = 1;

// Maximum likelihood with a little L2, over the terms in `used`.
// `offset` weighs the words before a gap, held fixed.
lang::EndWeights logistic(const std::vector<Sample>& set, const std::array<bool, kTerms>& used, double offset) {
  std::array<double, kTerms> beta{};
  for (int iteration = 0; iteration < 30; ++iteration) {
    std::array<double, kTerms> grad{};
    std::array<std::array<double, kTerms>, kTerms> hess{};
    for (const auto& s : set)
      for (std::size_t i = 0; i < s.cues.size(); ++i) {
        const auto x = features(s.cues[i]);
        double z = offset * s.cues[i].end_word;
        for (std::size_t k = 0; k < kTerms; ++k) z += used[k] ? beta[k] * x[k] : 0;
        const double p = 1 / (1 + std::exp(-z));
        for (std::size_t a = 0; a < kTerms; ++a) {
          if (!used[a]) continue;
          grad[a] += (s.label[i] - p) * x[a];
          for (std::size_t b = 0; b < kTerms; ++b)
            if (used[b]) hess[a][b] += p * (1 - p) * x[a] * x[b];
        }
      }
    for (std::size_t a = 0; a < kTerms; ++a) {
      if (!used[a]) hess[a][a] = 1, grad[a] = 0;
      else grad[a] -= 1e-2 * beta[a], hess[a][a] += 1e-2;
    }
    // Solve hess * step = grad (Gauss-Jordan; the matrix is positive definite).
    auto m = hess;
    auto step = grad;
    for (std::size_t c = 0; c < kTerms; ++c) {
      const double pivot = m[c][c];
      for (std::size_t k = 0; k < kTerms; ++k) m[c][k] /= pivot;
      step[c] /= pivot;
      for (std::size_t r = 0; r < kTerms; ++r) {
        if (r == c) continue;
        const double f = m[r][c];
        for (std::size_t k = 0; k < kTerms; ++k) m[r][k] -= f * m[c][k];
        step[r] -= f * step[c];
      }
    }
    for (std::size_t k = 0; k < kTerms; ++k) beta[k] += step[k];
  }
  lang::EndWeights w;
  auto t = terms(w);
  for (std::size_t k = 0; k < kTerms; ++k) *t[k] = k == 0 ? beta[k] : std::max(0.0, beta[k]);
  return w;
}

// One weight at a time, while the objective rises. With `tied`, the words
// before a gap weigh as much as a step of the pause (their table is written
// in such steps: "the" as 200 ms of pause against an end).
lang::EndWeights search(const std::vector<Sample>& set, lang::EndWeights w, const std::array<bool, kTerms>& used,
                        bool tied) {
  if (tied) w.end_word = w.pause;
  double best = objective(set, w);
  const double steps[] = {-2, -1, -0.5, -0.25, -0.1, 0.1, 0.25, 0.5, 1, 2};
  for (int round = 0; round < 8; ++round) {
    bool better = false;
    std::vector<double*> knobs = {&w.short_sentence};
    auto t = terms(w);
    for (std::size_t k = 0; k < kTerms; ++k)
      if (used[k]) knobs.push_back(t[k]);
    for (double* knob : knobs) {
      const double scale = std::max(0.25, std::abs(*knob));
      const double start = *knob;
      double chosen = start;
      for (double step : steps) {
        *knob = start + step * scale;
        // Each cue weighs for an end the way it reads: a longer pause, a
        // word likelier at an end, never against it.
        if (knob != &w.bias && knob != &w.short_sentence && *knob < 0) continue;
        if (tied) w.end_word = w.pause;
        const double f = objective(set, w);
        if (f > best + 1e-9) best = f, chosen = *knob, better = true;
      }
      *knob = chosen;
      if (tied) w.end_word = w.pause;
    }
    if (!better) break;
  }
  return w;
}

void print(const char* name, const lang::EndWeights& w, const std::vector<Sample>& set) {
  std::printf("%s: {.bias = %.3f, .pause = %.3f, .relative_pause = %.3f, .end_word = %.3f, .start_word = %.3f, "
              ".model = %.3f, .model_end_word = %.3f, .model_start_word = %.3f, .joint = %s, .short_sentence = %.3f}\n",
              name, w.bias, w.pause, w.relative_pause, w.end_word, w.start_word, w.model, w.model_end_word,
              w.model_start_word, w.joint ? "true" : "false", w.short_sentence);
  print_counts(by_bucket(set, w));
}

struct Choice {
  const char* name;
  lang::EndEvidence evidence;
};
constexpr Choice kChoices[] = {
    {"pause only", {.word_rules = false, .model = false}},
    {"pause and word rules", {.word_rules = true, .model = false}},
    {"pause and end model", {.word_rules = false, .model = true}},
    {"pause, word rules and end model", {.word_rules = true, .model = true}},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 3 || argc > 4 || (mode != "fit" && mode != "score" && mode != "blend" && mode != "sweep"))
    die("usage: sentence_end_fit fit|score|blend|sweep WORDS.jsonl [MODEL]");
  lang::SentenceEndModel other;
  if (argc == 4) {
    std::ifstream in(argv[3]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    other = lang::SentenceEndModel::parse(text);
    if (other.empty()) die(std::string("no model in ") + argv[3]);
    g_model = &other;
  }
  const std::vector<Sample> set = read_dump(argv[2]);
  if (std::string(argv[1]) == "score") {
    for (const auto& c : kChoices) {
      std::printf("%s (shipped)\n", c.name);
      print_counts(by_bucket_of(set, [&](const Sample& s) {
        return lang::fitted_weights(c.evidence, lang::halting_degree(s.words));
      }));
    }
    return 0;
  }
  if (mode == "sweep") {
    // A summary or a clip takes whole sentences: one is right only where
    // both its ends are (the recording's start counts as right). Fewer,
    // surer ends trade recall for that.
    const lang::EndEvidence evidence{};
    for (double shift = -3; shift <= 1.01; shift += 0.25) {
      std::map<std::string, Counts> counts;
      std::map<std::string, std::pair<double, double>> whole;  // sentences right, sentences
      for (const auto& s : set) {
        lang::EndWeights halting = lang::fitted_weights(evidence, 1);
        halting.bias += shift;
        const lang::EndWeights w =
            lang::blended(lang::fitted_weights(evidence, 0), halting, lang::halting_degree(s.words));
        const std::vector<bool> ends = lang::place_ends(s.cues, s.bare, w, model());
        score(s, ends, counts[s.bucket]);
        auto hit = [&](std::size_t i) {
          return std::any_of(s.ends.begin(), s.ends.end(),
                             [&](std::int64_t r) { return std::llabs(r - s.words[i].end_ms) <= kWindowMs; });
        };
        bool start_right = true;
        for (std::size_t i = 0; i < ends.size(); ++i) {
          if (!ends[i]) continue;
          const bool end_right = hit(i);
          whole[s.bucket].first += start_right && end_right;
          whole[s.bucket].second += 1;
          start_right = end_right;
        }
      }
      std::printf("halting bias %+.2f\n", shift);
      print_counts(counts);
      for (const auto& [bucket, w] : whole)
        std::printf("    %s whole sentences right %.0f of %.0f (%.0f %%)\n", bucket.c_str(), w.first, w.second,
                    100 * w.first / std::max(1.0, w.second));
    }
    return 0;
  }
  if (std::string(argv[1]) == "blend") {
    // Where the way from the weights of a speaker who pauses between
    // sentences only to those of one who pauses inside them too begins and
    // ends, in long pauses a word, for the best mean of the buckets' F1.
    for (const auto& c : kChoices) {
      if (!c.evidence.word_rules) continue;
      const lang::EndWeights steady = lang::fitted_weights(c.evidence, 0);
      const lang::EndWeights halting = lang::fitted_weights(c.evidence, 1);
      if (steady.bias == halting.bias && steady.relative_pause == halting.relative_pause) continue;
      double best = -1, best_from = 0, best_to = 0;
      for (double from = 0.030; from <= 0.080; from += 0.0025)
        for (double to = from; to <= 0.100; to += 0.0025) {
          const auto buckets = by_bucket_of(set, [&](const Sample& s) {
            return lang::blended(steady, halting, lang::halting_degree(s.words, from, to));
          });
          double sum = 0;
          for (const auto& [name, counts] : buckets) sum += counts.f1();
          if (sum > best + 1e-9) best = sum, best_from = from, best_to = to;
        }
      std::printf("%s: steady up to %.4f, halting from %.4f long pauses a word\n", c.name, best_from, best_to);
    }
    for (const auto& s : set)
      std::printf("    %s %.4f long pauses a word\n", s.bucket.c_str(), lang::long_pauses_per_word(s.words));
    return 0;
  }
  // The best weights found so far for each choice, by pause form; a
  // choice with more evidence is searched from the best of the choices it
  // holds too, so that it never ends below them for want of a start.
  std::map<std::pair<std::size_t, bool>, std::pair<double, lang::EndWeights>> best;
  for (std::size_t ci = 0; ci < std::size(kChoices); ++ci) {
    const Choice& c = kChoices[ci];
    for (bool relative : {false, true}) {
      // With the relative pause, the pause itself is left out: both at once
      // fit the set's own design (pauses inside its conversational
      // sentences are longer than some between them) with a weight below 0
      // on one of them, so that a longer pause would tell less of an end.
      // The set pauses inside sentences only at commas and before words
      // that open a phrase, never after one that leaves it open ("the",
      // "of"): the words before a pause are not fitted but keep the scale
      // their table was written on, steps of the pause (tied to its weight
      // where the pause itself is read, a fixed weight beside the relative
      // pause).
      const std::array<bool, kTerms> used = {true, !relative, relative, false,
                                             c.evidence.word_rules, c.evidence.model, c.evidence.model,
                                             c.evidence.model};
      lang::EndWeights start = logistic(set, used, c.evidence.word_rules ? kEndWordWeight : 0);
      start.end_word = c.evidence.word_rules ? kEndWordWeight : 0;
      start.short_sentence = -2.5;
      std::vector<lang::EndWeights> starts = {start};
      if (c.evidence.model) {
        lang::EndWeights joint = start;
        joint.joint = true;
        joint.model = 1;
        starts.push_back(joint);
      }
      for (std::size_t held = 0; held < ci; ++held)
        if ((!kChoices[held].evidence.word_rules || c.evidence.word_rules) &&
            (!kChoices[held].evidence.model || c.evidence.model))
          if (auto it = best.find({held, relative}); it != best.end()) starts.push_back(it->second.second);
      std::pair<double, lang::EndWeights> chosen{-1, {}};
      for (lang::EndWeights from : starts) {
        from.end_word = start.end_word;
        const lang::EndWeights w = search(set, from, used, c.evidence.word_rules && !relative);
        if (const double f = objective(set, w); f > chosen.first) chosen = {f, w};
      }
      best[{ci, relative}] = chosen;
      print((std::string(c.name) + (relative ? ", relative pause" : "") + " (best found)").c_str(), chosen.second,
            set);
    }
  }
  return 0;
}

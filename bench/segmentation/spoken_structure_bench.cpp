// spoken_structure_bench: sentences and topics read from speech. A spoken set
// (make_spoken_set.py: opening sentences of manual pages, each synthesised
// on its own, reference sentence and segment times kept) goes through the
// local backend's built-in transcription as an import does it, then through
// the program's own requests.
//
// Per bucket (clean, conversational):
// - sentence ends of the transcript (a word ending in . ? !) against the
//   reference ends, a hit within 0.6 s by word times; beside them a
//   pause-only baseline on the same words (an end at every gap of 0.3 s),
//   and each way of placing ends (the pause alone against the speaker's
//   usual gaps, with the word rules, with the end model, all three as
//   shipped), each with its own fitted weights, run on the same words;
// - clips: the program's clip request at its own target count, each clip
//   snapped as the program snaps it; starts and ends within 0.6 s of a
//   reference sentence bound; inside one segment (no junction crossed by
//   more than 2 s);
// - segmentation: the same request with the target set to the number of
//   reference segments; Pk of the passage starts over sentences, and the
//   segment starts within one sentence of a passage start;
// - chapters and summary: the backend's built-in answers to the program's
//   chapter and summary requests, on the transcript text the program sends
//   and at the fields' default limits (8 chapters, 350 characters), placed
//   among the timed words by their words: segment starts with a chapter
//   within 2 s and chapters within 2 s of a segment start; summary
//   sentences whose first and last words lie within 0.6 s of a reference
//   sentence's bounds, and the share of segments they are drawn from;
// - the punctuation step's time against the transcription job's;
// - translation into Spanish by the built-in translator: the word error rate
//   against the reference sentences' translation, from the words as the
//   recogniser gives them (lower case, no marks) and from the transcript's
//   sentences;
// - the same audio transcribed twice: whether the words differ.
//
//   python3 bench/segmentation/make_spoken_set.py DIR [--samples N] [--seed S] > set.jsonl
//   build/bench/segmentation/spoken_structure_bench set.jsonl [--work DIR] [--dump WORDS.jsonl]
//       [--paragraph-over X] [--paragraph-least MS] [--repeat no]
//
// --work keeps the transcripts in DIR and reuses those already there: the
// recogniser's words are kept, and their punctuation, paragraphs and text are
// written afresh as the backend writes them (rewritten(), below), so that a
// change to the punctuation step is measured without transcribing again.
// --dump writes each sample's
// recognised words and reference sentence ends, one JSON line a sample, for
// fitting the way ends are placed (sentence_end_fit) on a seed of its own.
// --paragraph-over and --paragraph-least set the paragraph rule's figures
// (paragraph_breaks.h) for fitting them; --repeat no leaves out the second
// transcription of the first sample.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "../common/local_backend_run.h"
#include "app/backend/device_identity.h"
#include "app/session.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"
#include "clips/autogen/auto_generate.h"
#include "clips/autogen/clip_topics.h"
#include "clips/autogen/snap.h"
#include "language/apertium_translator.h"
#include "language/metadata_fields.h"
#include "language/paragraph_breaks.h"
#include "language/segmentation_metrics.h"
#include "language/spoken_sentences.h"
#include "language/word_error_rate.h"
#include "media/library/video_info.h"
#include "media/sound/voice_edges.h"
#include "media/transcribe/transcribe_job.h"
#include "media/transcript_file.h"

namespace fs = std::filesystem;
using Json = base::json::Json;

namespace {

void die(const std::string& what) { bench::die("spoken_structure_bench", what); }

constexpr double kWindowS = 0.6;
constexpr double kJunctionS = 2.0;

struct Sentence {
  double start = 0, end = 0;
  std::string text;
};

struct Sample {
  std::string bucket;
  fs::path wav;
  std::vector<Sentence> sentences;
  std::vector<std::size_t> segment_starts;  // sentence indices of segments 2..K
};

struct Word {
  std::string text;
  double start = 0, end = 0;
};

struct Counts {
  double hits = 0, predicted = 0, reference = 0;
  void add(const Counts& o) {
    hits += o.hits;
    predicted += o.predicted;
    reference += o.reference;
  }
  double precision() const { return predicted ? hits / predicted : 0; }
  double recall() const { return reference ? hits / reference : 0; }
  double f1() const {
    const double p = precision(), r = recall();
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
  }
};

// One-to-one matches within the window, greedy in time order.
Counts matched(const std::vector<double>& predicted, const std::vector<double>& reference) {
  Counts c;
  c.predicted = static_cast<double>(predicted.size());
  c.reference = static_cast<double>(reference.size());
  std::vector<bool> used(reference.size(), false);
  for (double p : predicted) {
    std::size_t best = reference.size();
    for (std::size_t r = 0; r < reference.size(); ++r)
      if (!used[r] && std::abs(reference[r] - p) <= kWindowS &&
          (best == reference.size() || std::abs(reference[r] - p) < std::abs(reference[best] - p)))
        best = r;
    if (best < reference.size()) {
      used[best] = true;
      ++c.hits;
    }
  }
  return c;
}

bool near_any(double t, const std::vector<double>& times, double window) {
  return std::any_of(times.begin(), times.end(), [&](double x) { return std::abs(x - t) <= window; });
}

base::RunResult must_run(std::vector<std::string> argv) {
  base::RunOptions o;
  o.argv = std::move(argv);
  auto r = base::run(o);
  if (!r || !r->success()) die(o.argv[0] + " failed: " + (r ? r->err : r.error().chain()));
  return *r;
}

std::vector<Sample> read_set(const fs::path& path) {
  std::vector<Sample> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto doc = base::json::parse(line);
    if (!doc) die("bad line in " + path.string());
    Sample s;
    s.bucket = (*doc)["bucket"];
    s.wav = (*doc)["wav"].get<std::string>();
    for (const auto& x : (*doc)["sentences"]) s.sentences.push_back({x["start"], x["end"], x["text"]});
    for (const auto& x : (*doc)["segment_starts"]) s.segment_starts.push_back(x);
    out.push_back(std::move(s));
  }
  return out;
}

// The sample as an imported video, transcribed; its words.
std::vector<Word> transcribe(const fs::path& dir, const Sample& s, const std::string& uuid,
                             double* seconds, bool* kept = nullptr) {
  const fs::path video = dir / "library" / uuid / (uuid + ".mp4");
  fs::create_directories(video.parent_path());
  if (!fs::exists(video)) must_run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "color=c=0x224466:size=160x120:rate=5", "-i", s.wav.string(), "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k",
            "-shortest", video.string()});
  tv::VideoInfo info;
  info.uuid = uuid;
  if (auto st = tv::write_video_info(video, info); !st) die(st.error().chain());
  // The job's time is kept beside a kept transcript, for the punctuation
  // step's share.
  const fs::path job_time = video.parent_path() / "job-seconds";
  if (!fs::exists(tv::transcript_json_path(video))) {
    *seconds = bench::timed([&] {
      if (auto st = tv::run_transcription_steps(video, {}); !st) die(st.error().chain());
    });
    std::ofstream(job_time) << *seconds << "\n";
  } else {
    std::ifstream(job_time) >> *seconds;
    if (kept) *kept = true;
  }
  auto bytes = base::read_file(tv::transcript_json_path(video));
  if (!bytes) die("no transcript for " + uuid);
  auto doc = base::json::parse(*bytes);
  if (!doc) die("bad transcript for " + uuid);
  std::vector<Word> words;
  for (const auto& w : (*doc)["words"])
    words.push_back({w["w"], w["s"].get<double>() / 1000, w["e"].get<double>() / 1000});
  return words;
}

std::vector<tv::SlimWord> slim_words(const std::vector<Word>& words) {
  std::vector<tv::SlimWord> out;
  for (const auto& w : words)
    out.push_back({w.text, static_cast<std::int64_t>(std::llround(w.start * 1000)),
                   static_cast<std::int64_t>(std::llround(w.end * 1000))});
  return out;
}

// A kept transcript's words punctuated by this build's step, and its text:
// paragraphs start after a pause long for the speaker that ends a sentence
// (by `rule`: the backend's own unless the options change it), set apart by
// a blank line, as the backend's transcription writes them.
std::string rewritten(std::vector<Word>& words, const localbackend::language::ParagraphRule& rule) {
  namespace lang = localbackend::language;
  std::vector<lang::SpokenWord> spoken;
  for (const auto& w : words)
    spoken.push_back({lang::bare_word(w.text), std::llround(w.start * 1000), std::llround(w.end * 1000)});
  const std::vector<std::string> texts = lang::punctuate_speech(spoken);
  std::vector<bool> ends;
  for (const std::string& t : texts) ends.push_back(std::string_view(".?!").find(t.back()) != std::string_view::npos);
  const std::vector<bool> breaks = lang::paragraph_breaks(spoken, ends, rule);
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i].text = texts[i];
    if (i > 0) text += breaks[i] ? "\n\n" : " ";
    text += texts[i];
  }
  return text;
}

struct Spans {
  std::vector<std::pair<double, double>> spans;  // seconds
};

// Clip spans as the program makes them: snapped to the quoted words, then
// moved out to where the voice starts and stops in `media`'s sound.
Spans clip_spans(const std::string& text, const std::vector<Word>& words, std::int64_t target, const fs::path& media) {
  Spans out;
  auto outcome = tv::request_clip_topics(tv::clip_topics_user_text(text), target);
  if (outcome.kind != tv::TopicsOutcome::Kind::Topics) die("clip request failed: " + outcome.message);
  const auto slim = slim_words(words);
  const auto normalized = tv::normalized_words(slim);
  std::size_t from = 0;
  for (const auto& topic : outcome.response.topics) {
    auto span = tv::snap_topic(topic.first_words, topic.last_words, slim, normalized, from);
    if (!span) continue;
    from = std::min(slim.size(), static_cast<std::size_t>(span->end_word) + 1);
    tv::NeighbourWords neighbours;
    if (span->start_word > 0) neighbours.previous_end_ms = slim[span->start_word - 1].end_ms;
    if (span->end_word + 1 < slim.size()) neighbours.next_start_ms = slim[span->end_word + 1].start_ms;
    auto edges = tv::widened_to_voice(media, {span->start_ms, span->end_ms}, neighbours);
    if (!edges) die("clip edges: " + edges.error().chain());
    out.spans.push_back({edges->start_ms / 1000.0, edges->end_ms / 1000.0});
  }
  return out;
}

// The reference sentence a time falls in (or the nearest).
std::size_t sentence_at(const Sample& s, double t) {
  std::size_t best = 0;
  double best_d = 1e18;
  for (std::size_t i = 0; i < s.sentences.size(); ++i) {
    const double d = t < s.sentences[i].start ? s.sentences[i].start - t
                     : t > s.sentences[i].end ? t - s.sentences[i].end
                                              : 0;
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

// Letters and digits, lower case: how words are compared when placed.
std::string key(std::string_view word) {
  std::string out;
  for (char c : word)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Where the run of words `phrase` is said, from word `from` on: the index of
// its first word, or words.size().
std::size_t find_run(const std::vector<Word>& words, const std::vector<std::string>& phrase, std::size_t from) {
  if (phrase.empty()) return words.size();
  for (std::size_t i = from; i + phrase.size() <= words.size(); ++i) {
    std::size_t k = 0;
    while (k < phrase.size() && key(words[i + k].text) == phrase[k]) ++k;
    if (k == phrase.size()) return i;
  }
  return words.size();
}

std::vector<std::string> keys_of(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : std::string(text) + " ") {
    if (c == ' ' || c == '\n') {
      if (!key(word).empty()) out.push_back(key(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

// The ways of placing sentence ends compared on the same recognised words:
// the shipped step is the last.
struct Method {
  const char* name;
  localbackend::language::EndEvidence evidence;
};
constexpr Method kMethods[] = {
    {"pause against the usual gaps (fitted)", {.word_rules = false, .model = false}},
    {"pause and word rules", {.word_rules = true, .model = false}},
    {"pause and end model", {.word_rules = false, .model = true}},
    {"pause, word rules and end model", {.word_rules = true, .model = true}},
};
constexpr std::size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

struct Tally {
  Counts ends, baseline;
  Counts by_method[kMethodCount];
  double clip_bounds = 0, clip_bounds_ok = 0, clips = 0, clips_inside = 0;
  double cut_off = 0;  // clips ending before the voice of their last sentence stops
  double pk_sum = 0, samples = 0, seg_starts = 0, seg_starts_found = 0;
  // Per sample: Pk of the passage starts, of equal runs of words and of
  // the longest pauses at the reference count; the share of clips inside
  // one segment.
  std::vector<double> pk, pk_equal, pk_pause, inside_share;
  double punctuation_s = 0, transcription_s = 0;
  double seg_with_chapter = 0, chapters = 0, chapters_at_segment = 0;
  double summary_sentences = 0, summary_sentences_ok = 0, summary_segments = 0, segments_total = 0;
  double summary_within_limit = 0;
  localbackend::language::WordErrors translated_bare, translated_sentences;
};

// The words translated into Spanish as the backend translates, scored
// against the reference sentences' own translation: the recogniser's
// words as they came (lower case, no marks) against the same words written
// as sentences.
void score_translation(const Sample& s, const std::vector<Word>& words, const std::string& text, Tally& t) {
  namespace lang = localbackend::language;
  std::string reference, bare;
  for (const auto& x : s.sentences) reference += (reference.empty() ? "" : " ") + x.text;
  for (const auto& w : words) bare += (bare.empty() ? "" : " ") + lang::bare_word(w.text);
  std::string flat = text;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  auto translated = [](const std::string& english) {
    auto r = lang::apertium_translator().translate(english, "Spanish");
    if (!r) die("translate: " + r.error().chain());
    return *r;
  };
  const std::string target = translated(reference);
  auto add = [&](lang::WordErrors& sum, const std::string& english) {
    const lang::WordErrors e = lang::word_errors(translated(english), target);
    sum.edits += e.edits;
    sum.reference_words += e.reference_words;
  };
  add(t.translated_bare, bare);
  add(t.translated_sentences, flat);
}

// The baselines at the reference count: equal runs of words, and the
// longest pauses between words; as the sentences they fall in.
std::vector<std::size_t> equal_run_starts(const Sample& s, const std::vector<Word>& words, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t k = 1; k < count; ++k)
    if (std::size_t u = sentence_at(s, words[words.size() * k / count].start); u > 0) out.push_back(u);
  return out;
}

std::vector<std::size_t> longest_pause_starts(const Sample& s, const std::vector<Word>& words, std::size_t count) {
  std::vector<std::size_t> gaps;
  for (std::size_t i = 1; i < words.size(); ++i) gaps.push_back(i);
  std::stable_sort(gaps.begin(), gaps.end(), [&](std::size_t a, std::size_t b) {
    return words[a].start - words[a - 1].end > words[b].start - words[b - 1].end;
  });
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k + 1 < count && k < gaps.size(); ++k)
    if (std::size_t u = sentence_at(s, words[gaps[k]].start); u > 0) out.push_back(u);
  return out;
}

double mean_of(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}
double worst_of(const std::vector<double>& v, bool high_is_bad) {
  if (v.empty()) return 0;
  return high_is_bad ? *std::max_element(v.begin(), v.end()) : *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    die("usage: spoken_structure_bench SET.jsonl [--work DIR] [--dump WORDS.jsonl] [--paragraph-over X] "
        "[--paragraph-least MS] [--repeat no]");
  const std::vector<Sample> set = read_set(argv[1]);
  fs::path dir, dump_path;
  localbackend::language::ParagraphRule rule;
  bool repeat = true;
  for (int a = 2; a + 1 < argc; a += 2) {
    if (std::string_view(argv[a]) == "--work") dir = argv[a + 1];
    else if (std::string_view(argv[a]) == "--dump") dump_path = argv[a + 1];
    else if (std::string_view(argv[a]) == "--repeat") repeat = std::string_view(argv[a + 1]) != "no";
    else if (std::string_view(argv[a]) == "--paragraph-over") rule.over_usual = std::atof(argv[a + 1]);
    else if (std::string_view(argv[a]) == "--paragraph-least") rule.least_ms = std::atoll(argv[a + 1]);
    else die(std::string("unknown option ") + argv[a]);
  }
  const bool keep = !dir.empty();
  if (!keep) {
    char tmpl[] = "/tmp/tv-spoken-bench-XXXXXX";
    if (!mkdtemp(tmpl)) die("mkdtemp");
    dir = tmpl;
  }
  std::ofstream dump;
  if (!dump_path.empty()) dump.open(dump_path);
  setenv("HOME", (dir / "home").c_str(), 1);
  fs::create_directories(dir / "home");
  bench::Backend backend = bench::start_backend("spoken_structure_bench", dir / "backend");
  setenv("TESSARVOLDE_BACKEND_URL", backend.url.c_str(), 1);
  const std::string hw = tv::read_hardware_uuid().value_or("");
  auto session = must_run({"curl", "-sS", "-X", "POST", "-H", "Content-Type: application/json",
                           "--data-binary",
                           base::json::to_compact(Json{{"email", "bench@example.com"}, {"hardware_uuid", hw}}),
                           backend.url + "/_control/sessions"});
  auto reply = base::json::parse(session.out);
  if (!reply) die("session reply: " + session.out);
  if (auto st = tv::save_session({(*reply)["device_token"], (*reply)["refresh_token"], {}, {}, {}}); !st)
    die(st.error().chain());

  std::map<std::string, Tally> tallies;
  std::vector<Word> first_words;
  bool first_kept = false;
  std::string first_uuid;
  for (std::size_t n = 0; n < set.size(); ++n) {
    const Sample& s = set[n];
    Tally& t = tallies[s.bucket];
    const std::string uuid = "s" + std::to_string(n);
    double job_s = 0;
    bool kept = false;
    std::vector<Word> words = transcribe(dir, s, uuid, &job_s, &kept);
    if (words.empty()) continue;
    const std::string text = rewritten(words, rule);
    if (n == 0) first_kept = kept;
    if (n == 0) first_words = words, first_uuid = uuid;
    t.transcription_s += job_s;
    if (dump.is_open()) {
      Json line{{"bucket", s.bucket}, {"words", Json::array()}, {"ends", Json::array()}};
      for (const auto& w : words)
        line["words"].push_back(Json{{"w", localbackend::language::bare_word(w.text)},
                                     {"s", std::llround(w.start * 1000)}, {"e", std::llround(w.end * 1000)}});
      for (const auto& x : s.sentences) line["ends"].push_back(std::llround(x.end * 1000));
      dump << base::json::to_compact(line) << "\n";
    }
    // The punctuation step alone, on the words as the recogniser gave them.
    std::vector<localbackend::language::SpokenWord> bare;
    for (const auto& w : words)
      bare.push_back({localbackend::language::bare_word(w.text), std::llround(w.start * 1000),
                      std::llround(w.end * 1000)});
    t.punctuation_s += bench::timed([&] { (void)localbackend::language::punctuate_speech(bare); });
    for (std::size_t m = 0; m < kMethodCount; ++m) {
      const std::vector<bool> ends = localbackend::language::sentence_ends(bare, "en", kMethods[m].evidence);
      std::vector<double> at;
      for (std::size_t i = 0; i < ends.size(); ++i)
        if (ends[i]) at.push_back(words[i].end);
      std::vector<double> reference;
      for (const auto& x : s.sentences) reference.push_back(x.end);
      t.by_method[m].add(matched(at, reference));
    }

    std::vector<double> ref_ends, ref_starts, predicted, baseline;
    for (const auto& x : s.sentences) ref_ends.push_back(x.end), ref_starts.push_back(x.start);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& w = words[i].text;
      if (!w.empty() && std::string_view(".?!").find(w.back()) != std::string_view::npos)
        predicted.push_back(words[i].end);
      if (i + 1 == words.size() || words[i + 1].start - words[i].end >= 0.3) baseline.push_back(words[i].end);
    }
    t.ends.add(matched(predicted, ref_ends));
    t.baseline.add(matched(baseline, ref_ends));

    // Segments' time ranges.
    std::vector<std::size_t> seg_first = {0};
    seg_first.insert(seg_first.end(), s.segment_starts.begin(), s.segment_starts.end());
    std::vector<std::pair<double, double>> segments;
    for (std::size_t k = 0; k < seg_first.size(); ++k) {
      const std::size_t last = k + 1 < seg_first.size() ? seg_first[k + 1] - 1 : s.sentences.size() - 1;
      segments.push_back({s.sentences[seg_first[k]].start, s.sentences[last].end});
    }
    // Clips at the program's own count.
    const auto target = tv::target_clip_count(std::llround(words.back().end * 1000));
    double sample_clips = 0, sample_inside = 0;
    const fs::path media = dir / "library" / uuid / (uuid + ".mp4");
    for (const auto& [a, b] : clip_spans(text, words, target, media).spans) {
      ++sample_clips;
      ++t.clips;
      t.clip_bounds += 2;
      t.clip_bounds_ok += near_any(a, ref_starts, kWindowS) + near_any(b, ref_ends, kWindowS);
      // Inside a sentence's voice, 20 ms (a frame) short of its end or more.
      t.cut_off += std::any_of(s.sentences.begin(), s.sentences.end(),
                               [end = b](const Sentence& x) { return end > x.start && end < x.end - 0.02; });
      bool inside = false;
      for (const auto& [sa, sb] : segments)
        if (a >= sa - kJunctionS && b <= sb + kJunctionS) inside = true;
      t.clips_inside += inside;
      sample_inside += inside;
    }
    t.inside_share.push_back(sample_clips ? sample_inside / sample_clips : 1.0);
    // Segmentation at the reference count.
    std::vector<std::size_t> starts;
    for (const auto& [a, b] : clip_spans(text, words, static_cast<std::int64_t>(segments.size()), media).spans)
      if (std::size_t u = sentence_at(s, a); u > 0) starts.push_back(u);
    namespace lang = localbackend::language;
    const auto ref = lang::boundary_vector(s.sentences.size(), s.segment_starts);
    const auto hyp = lang::boundary_vector(s.sentences.size(), starts);
    const std::size_t k = lang::half_mean_segment_length(ref);
    t.pk.push_back(lang::pk(ref, hyp, k));
    t.pk_sum += t.pk.back();
    ++t.samples;
    t.pk_equal.push_back(lang::pk(ref, lang::boundary_vector(s.sentences.size(), equal_run_starts(s, words, segments.size())), k));
    t.pk_pause.push_back(lang::pk(ref, lang::boundary_vector(s.sentences.size(), longest_pause_starts(s, words, segments.size())), k));
    for (std::size_t r : s.segment_starts) {
      ++t.seg_starts;
      t.seg_starts_found += std::any_of(starts.begin(), starts.end(), [&](std::size_t h) {
        return (h > r ? h - r : r - h) <= 1;
      });
    }
    // Chapters, placed by their first words as the program places them.
    std::vector<double> chapter_times;
    std::vector<double> seg_times;
    for (const auto& [a, b] : segments) seg_times.push_back(a);
    {
      std::size_t from = 0;
      for (const auto& c : localbackend::language::chapters_of(text, 3, 8, 70)) {
        const std::size_t at = find_run(words, keys_of(c.start_words), from);
        if (at == words.size()) continue;
        chapter_times.push_back(words[at].start);
        from = at + 1;
      }
      if (!chapter_times.empty()) chapter_times.front() = seg_times.front();  // the first opens the video
      for (double st : seg_times) t.seg_with_chapter += near_any(st, chapter_times, kJunctionS);
      for (double ct : chapter_times) t.chapters_at_segment += near_any(ct, seg_times, kJunctionS);
      t.chapters += static_cast<double>(chapter_times.size());
    }
    // The summary's sentences, found among the transcript's words.
    {
      const std::string summary = localbackend::language::summary_of(text, 350);
      t.summary_within_limit += summary.size() <= 350 * 4 && std::count_if(summary.begin(), summary.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }) <= 350;
      std::vector<bool> drawn(segments.size(), false);
      std::size_t begin = 0;
      while (begin < summary.size()) {
        std::size_t end = summary.find_first_of(".?!", begin);
        end = end == std::string::npos ? summary.size() : end + 1;
        const std::vector<std::string> keys = keys_of(summary.substr(begin, end - begin));
        begin = end;
        if (keys.empty()) continue;
        ++t.summary_sentences;
        // The whole sentence where the transcript has it word for word: a
        // sentence whose first words also open an earlier one (a subject
        // named again) would otherwise be read from the earlier one on.
        // Failing that (a filler left out), its first and last three words.
        const std::vector<std::string> head(keys.begin(), keys.begin() + std::min<std::size_t>(3, keys.size()));
        const std::vector<std::string> tail(keys.end() - std::min<std::size_t>(3, keys.size()), keys.end());
        std::size_t a = find_run(words, keys, 0);
        std::size_t b = a + keys.size() - tail.size();
        if (a == words.size()) {
          a = find_run(words, head, 0);
          if (a == words.size()) continue;
          b = find_run(words, tail, a);
          if (b == words.size()) continue;
        }
        const double start = words[a].start, stop = words[b + tail.size() - 1].end;
        t.summary_sentences_ok += near_any(start, ref_starts, kWindowS) && near_any(stop, ref_ends, kWindowS);
        for (std::size_t k = 0; k < segments.size(); ++k)
          if (start >= segments[k].first - kWindowS && start <= segments[k].second) drawn[k] = true;
      }
      t.summary_segments += static_cast<double>(std::count(drawn.begin(), drawn.end(), true));
      t.segments_total += static_cast<double>(segments.size());
    }
    score_translation(s, words, text, t);
    std::string placed;
    for (double st : seg_times) placed += " " + std::to_string(std::lround(st * 10) / 10.0).substr(0, 5);
    placed += " | chapters";
    for (double ct : chapter_times) placed += " " + std::to_string(std::lround(ct * 10) / 10.0).substr(0, 5);
    std::fprintf(stderr, "%s: %zu words, %zu sentences, %zu ends predicted; segments%s\n", uuid.c_str(),
                 words.size(), s.sentences.size(), predicted.size(), placed.c_str());
  }

  // The same audio again (not when the first was kept: its words came from
  // another run).
  double unused = 0;
  if (keep) fs::remove_all(dir / "library" / "again");
  const bool repeated = repeat && !set.empty() && !first_kept;
  const std::vector<Word> again = repeated ? transcribe(dir, set[0], "again", &unused) : first_words;
  std::size_t differing = again.size() == first_words.size() ? 0 : std::max(again.size(), first_words.size());
  for (std::size_t i = 0; i < std::min(again.size(), first_words.size()); ++i)
    differing += again[i].text != first_words[i].text || again[i].start != first_words[i].start;

  std::printf("| bucket | samples | ends P | ends R | ends F1 | pause-only P | R | F1 | clip bounds near a sentence bound | clips in one segment | Pk | segment starts within one sentence | punctuation / transcription time |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& [bucket, t] : tallies)
    std::printf("| %s | %.0f | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.0f/%.0f (%.0f %%) | %.0f/%.0f (%.0f %%) | %.3f | %.0f/%.0f (%.0f %%) | %.3f %% |\n",
                bucket.c_str(), t.samples, t.ends.precision(), t.ends.recall(), t.ends.f1(),
                t.baseline.precision(), t.baseline.recall(), t.baseline.f1(), t.clip_bounds_ok, t.clip_bounds,
                t.clip_bounds ? 100 * t.clip_bounds_ok / t.clip_bounds : 0, t.clips_inside, t.clips,
                t.clips ? 100 * t.clips_inside / t.clips : 0, t.samples ? t.pk_sum / t.samples : 0,
                t.seg_starts_found, t.seg_starts, t.seg_starts ? 100 * t.seg_starts_found / t.seg_starts : 0,
                t.transcription_s > 0 ? 100 * t.punctuation_s / t.transcription_s : 0);
  std::printf("\n| bucket | Pk passage starts, mean / worst sample | equal runs | longest pauses | clips in one segment, worst sample | clips cut off |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const auto& [bucket, t] : tallies)
    std::printf("| %s | %.3f / %.3f | %.3f / %.3f | %.3f / %.3f | %.0f %% | %.0f/%.0f |\n", bucket.c_str(), mean_of(t.pk),
                worst_of(t.pk, true), mean_of(t.pk_equal), worst_of(t.pk_equal, true), mean_of(t.pk_pause),
                worst_of(t.pk_pause, true), 100 * worst_of(t.inside_share, false), t.cut_off, t.clips);
  std::printf("\n| bucket | segment starts with a chapter within 2 s | chapters within 2 s of a segment start | summary sentences at sentence bounds | segments the summary draws from | summaries within 350 characters |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const auto& [bucket, t] : tallies)
    std::printf("| %s | %.0f/%.0f (%.0f %%) | %.0f/%.0f (%.0f %%) | %.0f/%.0f (%.0f %%) | %.0f/%.0f (%.0f %%) | %.0f/%.0f |\n",
                bucket.c_str(), t.seg_with_chapter, t.seg_starts + t.samples,
                100 * t.seg_with_chapter / std::max(1.0, t.seg_starts + t.samples), t.chapters_at_segment, t.chapters,
                100 * t.chapters_at_segment / std::max(1.0, t.chapters), t.summary_sentences_ok, t.summary_sentences,
                100 * t.summary_sentences_ok / std::max(1.0, t.summary_sentences), t.summary_segments, t.segments_total,
                100 * t.summary_segments / std::max(1.0, t.segments_total), t.summary_within_limit, t.samples);
  std::printf("\n| bucket | sentence ends placed by | P | R | F1 |\n|---|---|---|---|---|\n");
  for (const auto& [bucket, t] : tallies) {
    std::printf("| %s | pause only (a gap of 0.3 s or more) | %.3f | %.3f | %.3f |\n", bucket.c_str(),
                t.baseline.precision(), t.baseline.recall(), t.baseline.f1());
    for (std::size_t m = 0; m < kMethodCount; ++m)
      std::printf("| %s | %s | %.3f | %.3f | %.3f |\n", bucket.c_str(), kMethods[m].name,
                  t.by_method[m].precision(), t.by_method[m].recall(), t.by_method[m].f1());
  }
  std::printf("\n| bucket | translation WER from the bare words | from the sentences |\n|---|---|---|\n");
  for (const auto& [bucket, t] : tallies)
    std::printf("| %s | %.1f %% | %.1f %% |\n", bucket.c_str(), 100 * t.translated_bare.rate(),
                100 * t.translated_sentences.rate());
  if (!repeated)
    std::printf("\nsame audio twice: not measured (not asked, or the first sample's transcript was kept from another run)\n");
  else
    std::printf("\nsame audio twice: %zu of %zu words differ (text or start)\n", differing, first_words.size());

  backend.proc.reset();
  if (!keep) fs::remove_all(dir);
  return 0;
}

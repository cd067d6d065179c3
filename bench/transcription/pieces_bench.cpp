// pieces_bench: the built-in recognition of a long talk, cut at its pauses and
// recognised on several cores, against itself on one core and against the
// recogniser's own tool, as the backend runs it (ffmpeg decodes the file,
// the cutter and the workers of local-backend/transcription take it from
// there). Each run is a process of its own, so that its peak memory and CPU
// time are its own.
//
//   pieces_bench hour [--minutes M] [--rounds R] [--tool] [--one-core-only]
//     A spoken video of M minutes (60; espeak-ng, four voices, made once by
//     make_spoken_hour.py and kept in the build folder). Per round one core
//     and four, alternated (the first round starts with one core, the next
//     with four), then two cores once; with --tool, `pocketsphinx_continuous`
//     on the same 16 kHz sound at the same priority. Reports wall and CPU
//     time, peak memory and the words that differ from the first one-core
//     run; and, from the one-core run's CPU time per piece, what 1, 2, 4 and
//     8 free cores would take. On a machine shared with other work (where the
//     scheduler gives each session its share, however many threads it runs)
//     the wall times say little and the projection says what the cuts allow.
//   pieces_bench wer SET.jsonl
//     A spoken set (bench/segmentation/make_spoken_set.py): the word error
//     rate of one pass over each sample (no cut, one recogniser, as before)
//     against the pieces on four cores, lower-case words without marks
//     against the reference sentences.
//   pieces_bench run FILE CORES SHORTEST_S LONGEST_S OUT.json
//     One recognition, its words and CPU times written to OUT (what the
//     modes above start).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <ctime>
#include <optional>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/local_backend_run.h"
#include "../common/paired_ratio.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"
#include "base/work_priority.h"
#include "transcription/piece_recognition.h"

namespace fs = std::filesystem;
using Json = base::json::Json;

namespace {

[[noreturn]] void die(const std::string& what) { bench::die("pieces_bench", what); }

std::string self_exe;

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The CPU time of each piece, on the thread that decodes it: what a run
// would take on free cores, whatever share of a busy machine it got.
class TimedDecoder final : public localbackend::PieceDecoder {
 public:
  TimedDecoder(std::unique_ptr<localbackend::PieceDecoder> inner, std::function<void(std::size_t, double)> record)
      : inner_(std::move(inner)), record_(std::move(record)) {}
  base::Result<std::vector<localbackend::RecognisedWord>> decode(const localbackend::AudioPiece& piece,
                                                                 const localbackend::StopCheck& stopped) override {
    const double before = thread_cpu_seconds();
    auto words = inner_->decode(piece, stopped);
    record_(piece.index, thread_cpu_seconds() - before);
    return words;
  }

 private:
  std::unique_ptr<localbackend::PieceDecoder> inner_;
  std::function<void(std::size_t, double)> record_;
};

// The time `workers` free cores would take for the pieces of a run: each
// worker loads its recogniser, then takes the next piece in order whenever
// it is free (as the backend's workers do).
double projected_seconds(const Json& run, int workers) {
  const double load = run["load_cpu"].empty() ? 0.0 : run["load_cpu"][0].get<double>();
  std::vector<double> free_at;
  for (const auto& cpu : run["piece_cpu"]) {
    if (static_cast<int>(free_at.size()) < workers) {
      free_at.push_back(load + cpu.get<double>());
      continue;
    }
    auto first = std::min_element(free_at.begin(), free_at.end());
    *first += cpu.get<double>();
  }
  return free_at.empty() ? 0.0 : *std::max_element(free_at.begin(), free_at.end());
}

// The recording as the backend recognised it before it was cut: one
// recogniser from the model's own starting state, fed the whole sound.
class OnePass final : public localbackend::PieceDecoder {
 public:
  explicit OnePass(std::unique_ptr<localbackend::SpeechRecognizer> r) : r_(std::move(r)) {}
  base::Result<std::vector<localbackend::RecognisedWord>> decode(const localbackend::AudioPiece& piece,
                                                                 const localbackend::StopCheck&) override {
    r_->begin();
    r_->feed(piece.pcm);
    return r_->finish();
  }

 private:
  std::unique_ptr<localbackend::SpeechRecognizer> r_;
};

int run_one(const fs::path& file, int cores, double shortest, double longest, const fs::path& out) {
  // Lengths no recording reaches: one piece, recognised as before the cuts.
  const bool one_pass = shortest >= 1e5;
  base::Subprocess::Options opts;
  opts.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", file.string(),
               "-vn",    "-ac",          "1",        "-ar",    "16000",   "-f", "s16le",       "-"};
  opts.pipe_stdin = false;
  auto decoder = base::Subprocess::start(std::move(opts));
  if (!decoder) die(decoder.error().chain());
  const localbackend::PcmSource source = [&]() -> base::Result<std::string> {
    auto chunk = decoder->read_some(1 << 16);
    return chunk ? std::move(*chunk) : std::string();
  };
  std::mutex timed_mu;
  std::vector<double> load_cpu;
  std::map<std::size_t, double> piece_cpu;
  const localbackend::DecoderFactory make = [&, one_pass]() -> base::Result<std::unique_ptr<localbackend::PieceDecoder>> {
    const double before = thread_cpu_seconds();
    auto r = localbackend::SpeechRecognizer::load();
    if (!r) return r.error();
    std::lock_guard lk(timed_mu);
    load_cpu.push_back(thread_cpu_seconds() - before);
    auto inner = one_pass ? std::unique_ptr<localbackend::PieceDecoder>(std::make_unique<OnePass>(std::move(*r)))
                          : localbackend::recogniser_decoder(std::move(*r));
    return std::unique_ptr<localbackend::PieceDecoder>(std::make_unique<TimedDecoder>(
        std::move(inner), [&](std::size_t index, double cpu) {
          std::lock_guard lk2(timed_mu);
          piece_cpu[index] = cpu;
        }));
  };
  std::atomic<bool> cancel{false};
  localbackend::PieceRunReport report;
  const double start = bench::now_secs();
  auto words = localbackend::recognise_in_pieces(source, {cores, {shortest, longest}}, make, cancel, &report);
  const double secs = bench::now_secs() - start;
  if (!words) die(words.error().chain());
  Json list = Json::array();
  for (const auto& w : *words) list.push_back(Json::array({w.text, w.start_ms, w.end_ms}));
  Json pieces_cpu = Json::array();
  for (const auto& [index, cpu] : piece_cpu) pieces_cpu.push_back(cpu);
  std::ofstream(out) << base::json::to_compact(Json{{"seconds", secs},
                                                   {"load_cpu", load_cpu},
                                                   {"piece_cpu", std::move(pieces_cpu)},
                                                   {"pieces", report.pieces},
                                                   {"decoders", report.decoders},
                                                   {"words", std::move(list)}});
  return 0;
}

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_kb = 0;
  Json reply;
};

// A child process; its wall time and peak memory.
Run child(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const double start = bench::now_secs();
  const pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    // What a child prints (the tool prints every utterance) is not the bench's.
    if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDOUT_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) die("wait4");
  Run r;
  r.seconds = bench::now_secs() - start;
  r.peak_kb = usage.ru_maxrss;
  r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(argv[0] + " failed");
  return r;
}

Run recognise(const fs::path& file, int cores, const fs::path& work, double shortest = 90, double longest = 150) {
  const fs::path out = work / ("run-" + std::to_string(cores) + ".json");
  Run r = child({self_exe, "run", file.string(), std::to_string(cores), std::to_string(shortest),
                 std::to_string(longest), out.string()});
  auto text = base::read_file(out);
  if (!text) die("no words from " + out.string());
  auto doc = base::json::parse(*text);
  if (!doc) die("no words in " + out.string());
  r.reply = std::move(*doc);
  return r;
}

// Words (with their times) of `b` that are not those of `a` at the same place.
std::size_t differences(const Json& a, const Json& b) {
  const auto& wa = a["words"];
  const auto& wb = b["words"];
  std::size_t diff = wa.size() > wb.size() ? wa.size() - wb.size() : wb.size() - wa.size();
  for (std::size_t i = 0; i < std::min(wa.size(), wb.size()); ++i) diff += wa[i] != wb[i];
  return diff;
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

int hour(int argc, char** argv) {
  double minutes = 60;
  int rounds = 1;
  bool tool = false, one_core_only = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--tool") tool = true;
    else if (a == "--one-core-only") one_core_only = true;
    else die("unknown option " + a);
  }
  const fs::path cache = TV_BENCH_CACHE_DIR;
  fs::create_directories(cache);
  const fs::path video = cache / fmt::format("talk-{}min.mp4", minutes);
  const fs::path wav = cache / fmt::format("talk-{}min.wav", minutes);
  std::fprintf(stderr, "making (or reusing) %s...\n", video.c_str());
  child({"python3", TV_MAKE_SPOKEN_HOUR, video.string(), "--minutes", fmt::format("{}", minutes)});
  char tmpl[] = "/tmp/tv-pieces-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp");
  const fs::path work = tmpl;

  std::vector<double> loads;
  std::vector<std::pair<std::string, Run>> runs;  // the first is one core
  auto measure = [&](int cores, const std::string& name) {
    loads.push_back(load_average());
    runs.emplace_back(name, recognise(video, cores, work));
    std::fprintf(stderr, "%s: %.1f s (load %.1f)\n", name.c_str(), runs.back().second.seconds, loads.back());
  };
  if (one_core_only) {
    measure(1, "1 core");
  } else {
    for (int r = 0; r < rounds; ++r)
      tv::bench::alternate_pair(r, [&] { measure(1, fmt::format("1 core, round {}", r + 1)); },
                                [&] { measure(4, fmt::format("4 cores, round {}", r + 1)); });
    measure(2, "2 cores");
  }
  std::optional<Run> bare;
  if (tool) {
    loads.push_back(load_average());
    bare = child({"pocketsphinx_continuous", "-infile", wav.string(), "-logfn", "/dev/null"});
    std::fprintf(stderr, "tool: %.1f s (load %.1f)\n", bare->seconds, loads.back());
  }

  const auto first_one = std::find_if(runs.begin(), runs.end(), [](auto& r) { return r.first.starts_with("1 core"); });
  const Json& base = first_one->second.reply;
  std::printf("talk: %.0f min, %zu words, %d pieces; machine load (1 min) during the runs: %.1f-%.1f on 8 cores\n\n",
              minutes, base["words"].size(), base["pieces"].get<int>(), *std::min_element(loads.begin(), loads.end()),
              *std::max_element(loads.begin(), loads.end()));
  std::printf("| run | wall (s) | CPU (s) | peak memory (MiB) | recognisers | words differing from the first one-core run |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const auto& [name, r] : runs)
    std::printf("| %s | %.1f | %.0f | %.0f | %d | %zu |\n", name.c_str(), r.reply["seconds"].get<double>(),
                r.cpu_seconds, r.peak_kb / 1024.0, r.reply["decoders"].get<int>(), differences(base, r.reply));
  if (bare)
    std::printf("| pocketsphinx_continuous | %.1f | %.0f | %.0f | 1 | |\n", bare->seconds, bare->cpu_seconds,
                bare->peak_kb / 1024.0);
  std::vector<double> ratios;
  std::optional<Run> last_one;
  for (const auto& [name, r] : runs) {
    if (name.starts_with("1 core")) last_one = r;
    if (name.starts_with("4 cores") && last_one)
      ratios.push_back(r.reply["seconds"].get<double>() / last_one->reply["seconds"].get<double>());
  }
  if (!ratios.empty()) std::printf("\nwall, 4 cores / 1 core, median of rounds: %.3f\n", bench::median(ratios));

  // What free cores would take, from the one-core run's CPU per piece.
  const double one = projected_seconds(base, 1);
  std::printf("\non free cores, from the one-core run's CPU time per piece (recogniser load %.1f s):\n\n",
              base["load_cpu"].empty() ? 0.0 : base["load_cpu"][0].get<double>());
  std::printf("| cores | projected (s) | vs one core |%s\n|---|---|---|%s\n", bare ? " vs tool CPU / cores |" : "",
              bare ? "---|" : "");
  for (int cores : {1, 2, 4, 8}) {
    const double t = projected_seconds(base, cores);
    std::printf("| %d | %.1f | %.3f |", cores, t, t / one);
    if (bare) std::printf(" %.3f |", t / (bare->cpu_seconds / cores));
    std::printf("\n");
  }
  fs::remove_all(work);
  return 0;
}

// Lower-case letters, digits and apostrophes of each word.
std::vector<std::string> plain_words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    std::string clean;
    for (unsigned char c : w)
      if (std::isalnum(c) || c == '\'') clean += static_cast<char>(std::tolower(c));
    if (!clean.empty()) out.push_back(clean);
  }
  return out;
}

std::size_t edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

int wer(const char* set_path) {
  std::ifstream in(set_path);
  if (!in) die(std::string("cannot read ") + set_path);
  char tmpl[] = "/tmp/tv-pieces-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp");
  const fs::path work = tmpl;
  std::map<std::string, std::array<std::size_t, 4>> buckets;  // errors one pass, pieces; reference words; cuts
  std::string line;
  while (std::getline(in, line)) {
    auto sample = base::json::parse(line);
    if (!sample) continue;
    std::string said;
    for (const auto& s : (*sample)["sentences"]) said += s["text"].get<std::string>() + " ";
    const auto reference = plain_words(said);
    const fs::path wav = (*sample)["wav"].get<std::string>();
    auto words_of = [](const Json& reply) {
      std::string text;
      for (const auto& w : reply["words"]) text += w[0].get<std::string>() + " ";
      return plain_words(text);
    };
    const Run one_pass = recognise(wav, 1, work, 1e6, 2e6);
    const Run pieces = recognise(wav, 4, work);
    auto& b = buckets[(*sample)["bucket"].get<std::string>()];
    b[0] += edit_distance(reference, words_of(one_pass.reply));
    b[1] += edit_distance(reference, words_of(pieces.reply));
    b[2] += reference.size();
    b[3] += pieces.reply["pieces"].get<std::size_t>() - 1;
    std::fprintf(stderr, "%s: %zu pieces\n", wav.c_str(), pieces.reply["pieces"].get<std::size_t>());
  }
  std::printf("| bucket | reference words | cuts | WER one pass | WER pieces on 4 cores | difference (points) |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const auto& [name, b] : buckets) {
    const double one = 100.0 * static_cast<double>(b[0]) / static_cast<double>(b[2]);
    const double pieces = 100.0 * static_cast<double>(b[1]) / static_cast<double>(b[2]);
    std::printf("| %s | %zu | %zu | %.2f %% | %.2f %% | %+.2f |\n", name.c_str(), b[2], b[3], one, pieces,
                pieces - one);
  }
  fs::remove_all(work);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every run at the priority the backend's recognition has (the tool's
  // too), so that a busy machine weighs on all of them alike.
  (void)base::lower_this_thread(base::WorkPriority::background);
  self_exe = fs::canonical("/proc/self/exe").string();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc == 7)
    return run_one(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atof(argv[5]), argv[6]);
  if (mode == "hour") return hour(argc, argv);
  if (mode == "wer" && argc == 3) return wer(argv[2]);
  die("usage: pieces_bench hour [--minutes M] [--rounds R] [--tool] | wer SET.jsonl | run FILE CORES SHORTEST LONGEST OUT");
}

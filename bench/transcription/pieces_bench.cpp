// pieces_bench: the built-in recognition of a long talk, cut at its pauses and
// recognised on several cores, against itself on one core and against the
// recogniser's own tool, as the backend runs it (ffmpeg decodes the file,
// the cutter and the workers of local-backend/transcription take it from
// there). Each run is a process of its own, so that its peak memory is its
// own.
//
//   pieces_bench hour [--minutes M] [--rounds R] [--tool]
//     A spoken video of M minutes (60; espeak-ng, four voices, made once by
//     make_spoken_hour.py and kept in the build folder). Per round: one core
//     and four, alternated (the first round starts with one core, the next
//     with four); then two cores once; with --tool, `pocketsphinx_continuous`
//     on the same 16 kHz sound once. Reports times, their ratios, peak memory
//     and the words that differ from the one-core run.
//   pieces_bench wer SET.jsonl
//     A spoken set (bench/segmentation/make_spoken_set.py): the word error
//     rate of one pass over each sample (no cut, one recogniser, as before)
//     against the pieces on four cores, lower-case words without marks
//     against the reference sentences.
//   pieces_bench run FILE CORES SHORTEST_S LONGEST_S OUT.json
//     One recognition, its words written to OUT (what the modes above start).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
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

int run_one(const fs::path& file, int cores, double shortest, double longest, const fs::path& out) {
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
  const localbackend::DecoderFactory make = []() -> base::Result<std::unique_ptr<localbackend::PieceDecoder>> {
    auto r = localbackend::SpeechRecognizer::load();
    if (!r) return r.error();
    return localbackend::recogniser_decoder(std::move(*r));
  };
  std::atomic<bool> cancel{false};
  localbackend::PieceRunReport report;
  const double start = bench::now_secs();
  auto words = localbackend::recognise_in_pieces(source, {cores, {shortest, longest}}, make, cancel, &report);
  const double secs = bench::now_secs() - start;
  if (!words) die(words.error().chain());
  Json list = Json::array();
  for (const auto& w : *words) list.push_back(Json::array({w.text, w.start_ms, w.end_ms}));
  std::ofstream(out) << base::json::to_compact(Json{{"seconds", secs},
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
  bool tool = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--tool") tool = true;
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

  std::vector<double> one_s, four_s, loads;
  std::vector<Run> ones, fours;
  for (int r = 0; r < rounds; ++r) {
    auto one = [&] {
      loads.push_back(load_average());
      ones.push_back(recognise(video, 1, work));
      std::fprintf(stderr, "1 core: %.1f s (load %.1f)\n", ones.back().seconds, loads.back());
    };
    auto four = [&] {
      loads.push_back(load_average());
      fours.push_back(recognise(video, 4, work));
      std::fprintf(stderr, "4 cores: %.1f s (load %.1f)\n", fours.back().seconds, loads.back());
    };
    tv::bench::alternate_pair(r, one, four);
  }
  loads.push_back(load_average());
  const Run two = recognise(video, 2, work);
  std::fprintf(stderr, "2 cores: %.1f s (load %.1f)\n", two.seconds, loads.back());
  std::optional<Run> bare;
  if (tool) {
    loads.push_back(load_average());
    bare = child({"pocketsphinx_continuous", "-infile", wav.string(), "-logfn", "/dev/null"});
    std::fprintf(stderr, "tool: %.1f s (load %.1f)\n", bare->seconds, loads.back());
  }

  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(ones.size(), fours.size()); ++i)
    ratios.push_back(fours[i].reply["seconds"].get<double>() / ones[i].reply["seconds"].get<double>());
  const Json& base = ones.front().reply;
  std::printf("talk: %.0f min, %zu words, %d pieces; machine load (1 min) during the runs: %.1f-%.1f of 8 cores\n\n",
              minutes, base["words"].size(), base["pieces"].get<int>(), *std::min_element(loads.begin(), loads.end()),
              *std::max_element(loads.begin(), loads.end()));
  std::printf("| run | recognition (s) | vs one core | CPU (s) | peak memory (MiB) | recognisers | words differing from one core |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  auto row = [&](const char* name, const Run& r) {
    std::printf("| %s | %.1f | %.3f | %.0f | %.0f | %d | %zu |\n", name, r.reply["seconds"].get<double>(),
                r.reply["seconds"].get<double>() / base["seconds"].get<double>(), r.cpu_seconds, r.peak_kb / 1024.0,
                r.reply["decoders"].get<int>(), differences(base, r.reply));
  };
  for (std::size_t i = 0; i < ones.size(); ++i) row(fmt::format("1 core, round {}", i + 1).c_str(), ones[i]);
  for (std::size_t i = 0; i < fours.size(); ++i) row(fmt::format("4 cores, round {}", i + 1).c_str(), fours[i]);
  row("2 cores", two);
  if (bare)
    std::printf("| pocketsphinx_continuous, one core | %.1f | %.3f | %.0f | %.0f | 1 | |\n", bare->seconds,
                bare->seconds / base["seconds"].get<double>(), bare->cpu_seconds, bare->peak_kb / 1024.0);
  const double ratio = bench::median(ratios);
  std::printf("\n4 cores / 1 core, paired by round: %.3f (target <= 0.30)\n", ratio);
  if (bare)
    std::printf("4 cores / (tool / 4): %.3f (target <= 1.1)\n",
                bench::median([&] {
                  std::vector<double> v;
                  for (auto& f : fours) v.push_back(f.reply["seconds"].get<double>() / (bare->seconds / 4));
                  return v;
                }()));
  std::printf("peak memory, 4 cores: %.0f MiB; 4 x one core's + 100: %.0f MiB\n", fours.front().peak_kb / 1024.0,
              4 * ones.front().peak_kb / 1024.0 + 100);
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

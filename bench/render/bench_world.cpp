/*
 * Builds the fixed input the render benchmarks measure on and gives them their timing and
 * processor helpers. One word list feeds both the spoken sound track and the subtitles, so it is
 * filled before either is made. Tools run as child processes, and a failed one ends the set-up
 * with no world. The processor limit is applied to the calling thread and inherited by what it
 * starts afterwards.
 */
#include "bench_world.h"

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/workspaces.h"
#include "base/process.h"
#include "render/overlay_pass.h"

namespace tv::render_bench {

using namespace tv::render;

namespace {

std::vector<std::string> kWords;

// Appends to the shared list, so it should run once per process: a second call would hold the text
// twice and halve the time each word gets.
void make_words() {
  const char* text =
      "today we talk about how small teams ship video faster the trick is not a bigger camera "
      "or a better light it is a habit of cutting early and often so every long recording "
      "becomes a handful of short pieces that people actually watch start with the transcript "
      "read it like an editor mark the moments where the speaker makes one clear point then "
      "trim the silence around it keep the subtitles large and high enough that a thumb does "
      "not cover them and always check the vertical crop because faces drift out of frame "
      "when the speaker leans back finally publish on a schedule so the audience knows when to "
      "come back that is the whole method and it works for interviews lectures podcasts and "
      "product demos alike thanks for listening and see you next week with more notes";
  std::istringstream in(text);
  for (std::string w; in >> w;) kWords.push_back(w);
}

SubtitlesFile transcript_lines() {
  SubtitlesFile f;
  // Spreads the words evenly over the clip rather than following the speech: 140 words over 60,000
  // ms give about 428.6 ms each. The list must not be empty here.
  const double per_word = kSeconds * 1000.0 / static_cast<double>(kWords.size());
  for (std::size_t i = 0; i < kWords.size(); i += 5) {
    SubtitleLine line;
    for (std::size_t j = i; j < std::min(i + 5, kWords.size()); ++j) {
      auto s = static_cast<std::uint64_t>(static_cast<double>(j) * per_word);
      // The end stops 40 ms short of the next word's start, leaving a gap: word 0 runs 0 to 388
      // ms, word 1 runs 428 to 817 ms.
      auto e = static_cast<std::uint64_t>(static_cast<double>(j + 1) * per_word - 40);
      line.words.push_back({s, e, kWords[j], false});
    }
    f.lines.push_back(line);
  }
  return f;
}

}  // namespace

// Steady clock, so only differences between two readings mean anything, and setting the system
// time doesn't disturb them.
double now_secs() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool run_quiet(std::vector<std::string> argv) {
  base::RunOptions o;
  o.argv = std::move(argv);
  auto r = base::run(o);
  if (!r.ok() || !r->success()) {
    std::fprintf(stderr, "failed: %s\n%s\n", o.argv[0].c_str(), r.ok() ? r->err.c_str() : "");
    return false;
  }
  return true;
}

double timed(std::vector<std::string> argv) {
  const double start = now_secs();
  if (!run_quiet(std::move(argv))) return -1;
  return now_secs() - start;
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; with an even count it
// takes the upper middle one, 3 for {1, 2, 3, 4}.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void restrict_to(unsigned cores) {
  // Chosen among the processors the bench was started on (taskset), so a
  // machine that keeps some quiet for other measurements keeps them quiet.
  static const cpu_set_t allowed = [] {
    // Read once, on the first call, before the mask is narrowed; read again later it would show
    // the narrowed set, and a larger count could no longer be reached.
    cpu_set_t s;
    CPU_ZERO(&s);
    sched_getaffinity(0, sizeof s, &s);
    return s;
  }();
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned taken = 0;
  for (int i = 0; i < CPU_SETSIZE && taken < cores; ++i)
    if (CPU_ISSET(i, &allowed)) {
      CPU_SET(i, &set);
      ++taken;
    }
  sched_setaffinity(0, sizeof set, &set);
  // Sized from the processors really taken, which are fewer than asked for when the starting set
  // is smaller.
  set_helper_count_for_testing(helper_count(taken));
}

std::vector<unsigned> core_counts(int argc, char** argv) {
  std::vector<unsigned> out;
  for (int i = 1; i < argc; ++i) out.push_back(static_cast<unsigned>(std::atoi(argv[i])));
  // Reads the current mask, so call this before restrict_to narrows it.
  if (out.empty()) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    out = {2, static_cast<unsigned>(CPU_COUNT(&allowed))};
  }
  return out;
}

int rounds(int fallback) {
  const char* env = std::getenv("TV_RENDER_BENCH_ROUNDS");
  // At least one round, even for text that atoi reads as 0, so the medians have a value.
  return std::max(1, env ? std::atoi(env) : fallback);
}

std::optional<World> make_world() {
  char tmpl[] = "/tmp/tv-render-bench-XXXXXX";
  World w;
  w.home = ::mkdtemp(tmpl);
  ::setenv("HOME", w.home.c_str(), 1);
  ::setenv("TESSARVOLDE_RENDER_HELPER", TV_RENDER_HELPER_PATH, 0);
  create_default_workspace();
  make_words();

  const std::string video_uuid = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
  w.source = *workspace_dir() / "original-videos" / video_uuid / (video_uuid + ".mp4");
  fs::create_directories(w.source.parent_path());
  const fs::path speech = w.home / "speech.wav";
  std::string text;
  for (const auto& word : kWords) text += word + " ";
  std::fprintf(stderr, "making the 60 s source...\n");
  // The speech must exist before ffmpeg reads it, and a failure there skips ffmpeg. The sound
  // loops until the 60 s cut, a length that has to agree with kSeconds and the clip's end.
  if (!run_quiet({"espeak-ng", "-s", "150", "-w", speech.string(), text}) ||
      !run_quiet({"ffmpeg",        "-hide_banner", "-loglevel",
                  "error",         "-y",           "-f",
                  "lavfi",         "-i",           "testsrc2=s=1920x1080:r=30:d=60",
                  "-stream_loop",  "-1",           "-i",
                  speech.string(), "-t",           "60",
                  "-c:v",          "libx264",      "-preset",
                  "veryfast",      "-pix_fmt",     "yuv420p",
                  "-c:a",          "aac",          w.source.string()}))
    return std::nullopt;

  w.clip.uuid = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f6";
  w.clip.video_uuid = video_uuid;
  w.clip.start_ms = 0;
  w.clip.end_ms = 60000;
  w.params = default_clip_params();
  w.params.skip_silences = false;  // the baselines cut the same span
  w.subs = transcript_lines();
  (void)write_subtitles_file(video_uuid, w.clip.uuid, std::nullopt, w.subs);
  return w;
}

}  // namespace tv::render_bench

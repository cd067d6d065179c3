#pragma once
// What both render benchmarks share: the 60 s 1080p30 source with spoken
// words and its subtitles in a temporary home, the clip over all of it with
// the default style, timing helpers, and the core restriction.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "clips/subtitles_file.h"

namespace tv::render_bench {

namespace fs = std::filesystem;

inline constexpr double kSeconds = 60.0;

double now_secs();
// Runs a program to its end; false (with its error output) when it failed.
bool run_quiet(std::vector<std::string> argv);
// Seconds a program took; -1 when it failed.
double timed(std::vector<std::string> argv);
double median(std::vector<double> v);
// Restricts the process tree to the first `cores` processors it was started
// on and sizes the helper pool as if the machine had them.
void restrict_to(unsigned cores);
// The listed core counts, default 2 and all it was started on.
std::vector<unsigned> core_counts(int argc, char** argv);
// TV_RENDER_BENCH_ROUNDS, else `fallback`.
int rounds(int fallback);

struct World {
  fs::path home;
  fs::path source;
  Clip clip;
  ClipParameters params;
  SubtitlesFile subs;
};
// Makes the temporary home (HOME points at it), its workspace and the
// source; the clip's subtitles file is written too. Nothing when a tool failed.
std::optional<World> make_world();

}  // namespace tv::render_bench

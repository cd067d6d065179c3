// render_bench: how long a user waits for a 60 s clip in 9:16 with the default
// style, against (a) one ffmpeg pass that crops, scales and encodes with the
// cut's settings (the floor for any design that re-encodes once) and (b) one
// ffmpeg pass that burns the same subtitles in with libass. Run under a
// display: xvfb-run -a build/bench/render/render_bench [cores...]
//
// Each listed core count (default: 2 and all) restricts the whole process
// tree to that many processors and sizes the helper pool as if the machine
// had them. For each, three rounds run (a), (b) and the render, each round
// starting one step later in that order (their order alone moved the figures
// by up to 30 %); the table has the median of each. TV_RENDER_BENCH_ROUNDS
// sets another number of rounds.

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/workspaces.h"
#include "base/log.h"
#include "base/process.h"
#include "clips/clip_params.h"
#include "render/cut_plan.h"
#include "render/overlay_pass.h"
#include "render/render_driver.h"
#include "bench_world.h"

namespace fs = std::filesystem;
using namespace tv;
using namespace tv::render;
using namespace tv::render_bench;

namespace {

struct Memory {
  long rss_kib = 0;  // resident pages, shared ones counted in every process
  long pss_kib = 0;  // shared pages split between the processes that map them
};

long status_kib(const fs::path& file, std::string_view field) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return 0;
}

// Memory of every descendant of this process: the helpers with their web
// processes and every ffmpeg. Summed RSS counts WebKit's shared libraries once
// per process; PSS is what the processes take together.
Memory descendants_memory() {
  std::map<int, int> parent;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    parent[std::stoi(name)] = static_cast<int>(status_kib(e.path() / "status", "PPid:"));
  }
  const int me = ::getpid();
  Memory total;
  for (const auto& [pid, ppid] : parent) {
    for (int p = ppid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == me) {
        const fs::path proc = fs::path("/proc") / std::to_string(pid);
        total.rss_kib += status_kib(proc / "status", "VmRSS:");
        total.pss_kib += status_kib(proc / "smaps_rollup", "Pss:");
        break;
      }
    }
  }
  return total;
}

std::string srt_time(std::uint64_t ms) {
  return fmt::format("{:02}:{:02}:{:02},{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                     ms % 1000);
}

void write_srt(const fs::path& path, const SubtitlesFile& subs) {
  std::ofstream out(path);
  int n = 1;
  for (const auto& line : subs.lines) {
    std::string text;
    for (const auto& w : line.words) text += (text.empty() ? "" : " ") + w.text;
    out << n++ << "\n"
        << srt_time(line.words.front().start_ms) << " --> " << srt_time(line.words.back().end_ms)
        << "\n"
        << text << "\n\n";
  }
}

struct Phases {
  double cut = 0, overlay = 0, merge = 0, total = 0;
  std::uint64_t frames = 0;
  long peak_rss_kib = 0, peak_pss_kib = 0;
  bool ok = false;
};

Phases render_once(const fs::path& source, const Clip& clip, const ClipParameters& params,
                   const SubtitlesFile& subs) {
  Phases ph;
  std::mutex mu;
  std::vector<std::string> lines;
  auto previous = base::set_diag_sink([&](std::string_view line) {
    std::lock_guard lk(mu);
    lines.emplace_back(line);
  });
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      const Memory m = descendants_memory();
      ph.peak_rss_kib = std::max(ph.peak_rss_kib, m.rss_kib);
      ph.peak_pss_kib = std::max(ph.peak_pss_kib, m.pss_kib);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  RenderJob job;
  job.clip = clip;
  job.params = params;
  job.params.format = ExportFormat::Vertical;
  job.subtitles = subs;
  job.source_path = source;
  job.format = ExportFormat::Vertical;
  const double start = now_secs();
  render_clip_export(job);
  ph.total = now_secs() - start;
  sampling = false;
  sampler.join();
  base::set_diag_sink(previous);

  while (auto msg = job.progress->try_recv())
    if (auto* d = std::get_if<progress::Done>(&*msg)) {
      ph.ok = true;
      fs::remove(d->path);
    }
  const std::regex cut(R"(\[render\] phase=cut DONE in ([0-9.]+)s)");
  const std::regex overlay(R"(\[render\] phase=overlay DONE in ([0-9.]+)s)");
  const std::regex merge(R"(\[render\] phase=merge DONE in ([0-9.]+)s)");
  const std::regex frames(R"(\[overlay\] done ([0-9]+) frames)");
  for (const auto& l : lines) {
    std::smatch m;
    if (std::regex_search(l, m, cut)) ph.cut = std::stod(m[1]);
    if (std::regex_search(l, m, overlay)) ph.overlay = std::stod(m[1]);
    if (std::regex_search(l, m, merge)) ph.merge = std::stod(m[1]);
    if (std::regex_search(l, m, frames)) ph.frames = std::stoull(m[1]);
    if (!ph.ok && l.find("FAILED") != std::string::npos) std::fprintf(stderr, "%s\n", l.c_str());
    // Where the overlay pass spent its time, for whoever tunes it.
    if (l.find("snapshots") != std::string::npos || l.find("[overlay] done") != std::string::npos)
      std::fprintf(stderr, "%s\n", l.c_str());
  }
  return ph;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "render_bench needs a display: run it under xvfb-run -a\n");
    return 2;
  }
  const auto world = make_world();
  if (!world) return 1;
  const fs::path& home = world->home;
  const fs::path& source = world->source;
  const Clip& clip = world->clip;
  const ClipParameters& params = world->params;
  const SubtitlesFile& subs = world->subs;
  const fs::path srt = home / "subs.srt";
  write_srt(srt, subs);

  const std::string crop = "crop=608:1080:656:0,scale=1080:1920,fps=30";
  auto baseline = [&](const std::string& vf) {
    std::vector<std::string> a = {"ffmpeg",        "-hide_banner", "-loglevel", "error",  "-y",
                                  "-ss",           "0.000",        "-t",        "60.000", "-i",
                                  source.string(), "-vf",          vf,          "-r",     "30"};
    const auto& enc = common_encoding_arguments();
    a.insert(a.end(), enc.begin(), enc.end());
    a.push_back((home / "baseline.mp4").string());
    return a;
  };

  std::printf("median of the rounds; the render row is the render with the median total\n\n");
  std::printf(
      "| cores | helpers | cut s | overlay s | merge s | total s | (a) s | (b) s | "
      "total/(a) | total/(b) | helper fps | peak RSS MiB | peak PSS MiB | overlay before cut |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  const int round_count = rounds(3);
  for (unsigned cores : core_counts(argc, argv)) {
    restrict_to(cores);
    std::vector<double> as, bs;
    std::vector<Phases> renders;
    for (int round = 0; round < round_count; ++round) {
      for (int step = 0; step < 3; ++step) {
        switch ((round + step) % 3) {
          case 0:
            as.push_back(timed(baseline(crop)));
            break;
          case 1:
            bs.push_back(timed(baseline(crop + ",subtitles=" + srt.string())));
            break;
          default:
            renders.push_back(render_once(source, clip, params, subs));
            if (!renders.back().ok) std::fprintf(stderr, "render failed with %u cores\n", cores);
        }
      }
    }
    const double a = median(as), b = median(bs);
    std::sort(renders.begin(), renders.end(),
              [](const Phases& x, const Phases& y) { return x.total < y.total; });
    const Phases& ph = renders[renders.size() / 2];
    std::printf(
        "| %u | %u | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.0f | %.0f | %.0f | "
        "%s |\n",
        cores, helper_count(cores), ph.cut, ph.overlay, ph.merge, ph.total, a, b, ph.total / a,
        ph.total / b, ph.overlay > 0 ? ph.frames / ph.overlay : 0.0, ph.peak_rss_kib / 1024.0,
        ph.peak_pss_kib / 1024.0, ph.overlay <= ph.cut ? "yes" : "no");
    std::fflush(stdout);
  }
  fs::remove_all(home);
  return 0;
}

// disk_usage_bench: what one poll of the storage figure costs over a
// workspace shaped like the library panes bench's largest (50 videos of 200
// clips, half with an export record, and 20,000 images with sidecars: some
// 55,000 files in 10,000 folders). The baseline, measured in the same run
// and alternated with each case, is a walk of the whole tree, which is what
// every poll cost before the figure was kept by a change watch. Cases: a
// poll with nothing changed, and one after a clip record grew.
//
//   build/bench/disk_usage/disk_usage_bench [folder]
// The folder (default: a new one under the current folder) should be on the
// disk the workspaces live on. TV_BENCH_RUNS: pairs a case (9 unless given).

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/fixture_files.h"
#include "../common/paired_ratio.h"
#include "app/tree_size_watch.h"
#include "app/workspaces.h"

namespace fs = std::filesystem;
using namespace tv;

namespace {

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double timed_ms(const std::function<void()>& f) {
  const double start = now_ms();
  f();
  return now_ms() - start;
}

int runs_asked() {
  const char* v = std::getenv("TV_BENCH_RUNS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 9;
}

// Returns one clip record, the one the second case grows.
fs::path make_workspace(const fs::path& ws) {
  fs::path some_clip;
  for (int v = 0; v < 50; ++v) {
    const fs::path video = ws / "original-videos" / fmt::format("video-{:02}", v);
    bench::put_file(video / "video.mp4", "v");
    bench::put_file(video / "info.json", R"({"title": "a video"})");
    for (int k = 0; k < 200; ++k) {
      const fs::path clip = ws / "clips" / fmt::format("video-{:02}", v) / fmt::format("clip-{:03}", k);
      bench::put_file(clip / "clip.json", R"({"title": "a clip", "text": "what was said in it"})");
      if (k % 2 == 0) bench::put_file(clip / "exports.json", R"({"exports": []})");
      some_clip = clip / "clip.json";
    }
  }
  for (int i = 0; i < 20'000; ++i) {
    bench::put_file(ws / "images" / fmt::format("image-{:05}.png", i), "\x89PNG picture header");
    bench::put_file(ws / "images" / fmt::format("image-{:05}.json", i), R"({"title": "an image"})");
  }
  return some_clip;
}

}  // namespace

int main(int argc, char** argv) {
  std::string templ = (argc > 1 ? fs::path(argv[1]) : fs::current_path()) / "disk-usage-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = templ;
  const fs::path ws = dir / "workspaces";
  const fs::path clip = make_workspace(ws / "bench");
  const int runs = runs_asked();

  TreeSizeWatch watch(ws);
  const double first = timed_ms([&] { watch.total(); });
  std::printf("first poll (walk and watches): %.1f ms over %llu folders\n", first,
              static_cast<unsigned long long>(watch.folders_listed()));

  struct Case {
    const char* what;
    std::function<void()> before;  // untimed
  };
  const Case cases[] = {
      {"nothing changed", [] {}},
      {"one clip record grew", [&] { std::ofstream(clip, std::ios::app) << ' '; }},
  };
  bool exact = true;
  for (const Case& c : cases) {
    std::vector<double> kept, walked;
    for (int i = 0; i < runs; ++i) {
      std::uint64_t by_watch = 0, by_walk = 0;
      bench::alternate_pair(
          i, [&] { walked.push_back(timed_ms([&] { by_walk = dir_size_bytes(ws); })); },
          [&] {
            c.before();
            kept.push_back(timed_ms([&] { by_watch = watch.total(); }));
          });
      exact = exact && by_watch == dir_size_bytes(ws);
    }
    const bench::PairedRatio r = bench::paired_ratio(kept, walked, 0.1);
    std::printf("%-22s kept %s ms, walk %s ms, ratio %s (%s at 0.1)\n", c.what,
                bench::with_quartiles(r.program_median, r.program_p25, r.program_p75, "{:.3f}").c_str(),
                bench::with_quartiles(r.floor_median, r.floor_p25, r.floor_p75).c_str(),
                bench::with_quartiles(r.ratio_median, r.ratio_p25, r.ratio_p75, "{:.2e}").c_str(), r.verdict);
  }
  std::printf("full walks: %llu; figures %s\n", static_cast<unsigned long long>(watch.full_walks()),
              exact ? "exact" : "WRONG");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return exact ? 0 : 1;
}

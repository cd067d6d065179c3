// Start-up of the application against a minimal WebKitGTK program (a web
// view on a one-line page), both observed the same way: from exec to the
// page's first frame that shows its first screen ("[startup] first paint" on
// standard error: the minimal page's line; the application's sign-in card,
// or its frame with the sidebar and the first view's pane), and the summed
// PSS of the process and its WebKit processes at that moment. Runs alternate, median of 10 each, for two homes:
// signed out and empty; signed in with 200 videos (hour-long transcripts,
// scene reports, covers) and 2,000 clips. Also the application's own
// start-up steps (median of the runs). A second application binary (a copy
// of a build from before a change) runs alternated with the other two and
// gets rows of its own, against the same minimal page; it starts in homes of
// its own (a program records its path in the home at start, and finding
// another there makes it register again).
//
//   xvfb-run -a dbus-run-session build/bench/startup/tessarvolde-bench-startup [runs] [other-app]

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/paired_ratio.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  double ms = 0;
  double pss_mb = 0;
  std::map<std::string, double> steps_ms;
};

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string transcript(int words) {
  std::string out = "{\n  \"paragraphs\": [\n";
  for (int p = 0; p < words / 100; ++p)
    out += fmt::format("    {{\n      \"end\": {},\n      \"speaker\": \"A\",\n      \"start\": {},\n"
                       "      \"text\": \"paragraph text\"\n    }}{}\n",
                       (p + 1) * 40000, p * 40000, p + 1 < words / 100 ? "," : "");
  out += "  ],\n  \"text\": \"the whole text\",\n  \"transcript_id\": \"t\",\n  \"words\": [\n";
  for (int w = 0; w < words; ++w)
    out += fmt::format("    {{\n      \"e\": {},\n      \"s\": {},\n      \"sp\": \"A\",\n"
                       "      \"w\": \"word\"\n    }}{}\n",
                       w * 400 + 380, w * 400, w + 1 < words ? "," : "");
  return out + "  ]\n}";
}

// A signed-in home with a current library that every start-up pass finds
// already done.
void make_library_home(const fs::path& home) {
  const fs::path support = home / "Library/Application Support/Tessarvolde";
  const std::string ws = "aaaaaaaa-1111-4111-8111-111111111111";
  write(support / "workspaces" / ws / "workspace.json", "{\n  \"name\": \"Bench\"\n}");
  write(support / "user-preferences.json", "{\n  \"current_workspace\": \"" + ws + "\"\n}");
  write(support / "tessarvolde-session.json",
        R"({"device_token":"d","refresh_token":"r","device_token_expires_at":"2099-01-01T00:00:00Z","refresh_token_expires_at":"2099-01-01T00:00:00Z"})");
  const std::string hour = transcript(9000);  // an hour of speech
  std::string scenes = "{\n  \"duration\": 3600.0,\n  \"scenes\": [";
  for (int i = 0; i < 300; ++i) scenes += fmt::format("{}\n    {{\n      \"start\": {}.5\n    }}", i ? "," : "", i * 12);
  scenes += "\n  ],\n  \"schema_version\": 2,\n  \"source_height\": 1080,\n  \"source_width\": 1920\n}";
  for (int v = 0; v < 200; ++v) {
    const std::string id = base::uuid_v4();
    const fs::path dir = support / "workspaces" / ws / "original-videos" / id;
    write(dir / (id + ".mp4"), "x");
    write(dir / (id + "-cover.webp"), "x");
    write(dir / "info.json", fmt::format(R"({{"uuid":"{}","original_filename":"v.mp4","imported_at_unix":1,"ext":"mp4","video_bytes":1,"import_status":{{"downloading":{{"state":"done"}},"scenes":{{"state":"done"}},"faces":{{"state":"done"}},"transcribing":{{"state":"done"}},"clips":{{"state":"done"}},"clip_titles":{{"state":"done"}}}}}})", id));
    write(dir / "metadata/transcript.json", hour);
    write(dir / "metadata/scenes.json", scenes);
    for (int c = 0; c < 10; ++c) {
      const std::string clip = base::uuid_v4();
      const fs::path cdir = support / "workspaces" / ws / "clips" / id / clip;
      write(cdir / "clip.json", fmt::format(R"({{"uuid":"{}","video_uuid":"{}","start_word":0,"end_word":10,"start_ms":0,"end_ms":4000,"text":"t","created_at_unix":1}})", clip, id));
      write(cdir / "cover.webp", "x");
    }
  }
}

std::vector<int> children_of(int pid) {
  std::vector<int> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* e = readdir(proc)) {
    const int child = std::atoi(e->d_name);
    if (child <= 0) continue;
    std::ifstream stat(fmt::format("/proc/{}/stat", child));
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid)
      out.push_back(child);
  }
  closedir(proc);
  return out;
}

double pss_kb(int pid) {
  std::ifstream in(fmt::format("/proc/{}/smaps_rollup", pid));
  std::string key;
  double kb = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> kb;
      return kb;
    }
    std::string rest;
    std::getline(in, rest);
  }
  return 0;
}

double tree_pss_mb(int pid) {
  double kb = pss_kb(pid);
  for (int c : children_of(pid)) kb += pss_kb(c) + [&] {
    double sub = 0;
    for (int g : children_of(c)) sub += pss_kb(g);
    return sub;
  }();
  return kb / 1024.0;
}

// What the application's first screen shows, one CSS selector a line.
constexpr const char* kSignedOutScreen = ".login-card";
constexpr const char* kSignedInScreen = ".app .sidebar .sidebar-item\n.app .today-pane";

std::optional<Sample> run_once(const std::string& program, const fs::path& home,
                               const char* first_screen) {
  std::mutex mu;
  std::condition_variable cv;
  bool painted = false;
  Sample sample;
  const auto start = Clock::now();
  base::Subprocess::Options opts;
  opts.argv = {program};
  opts.pipe_stdin = false;
  opts.pipe_stdout = false;
  opts.env = {{"HOME", home.string()},
              {"TESSARVOLDE_REPORT_FIRST_PAINT", first_screen},
              {"TESSARVOLDE_STARTUP_TIMES", "1"},
              {"TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9"}};
  opts.on_stderr_line = [&](std::string_view line) {
    std::lock_guard lock(mu);
    if (line == "[startup] first paint") {
      sample.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      painted = true;
      cv.notify_all();
    } else if (line.starts_with("[startup] ") && line.ends_with(" us")) {
      const std::string_view body = line.substr(10, line.size() - 13);
      const auto colon = body.rfind(": ");
      if (colon != std::string_view::npos)
        sample.steps_ms[std::string(body.substr(0, colon))] =
            std::atof(std::string(body.substr(colon + 2)).c_str()) / 1000.0;
    }
  };
  auto child = base::Subprocess::start(std::move(opts));
  if (!child.ok()) return std::nullopt;
  std::unique_lock lock(mu);
  const bool ok = cv.wait_for(lock, std::chrono::seconds(60), [&] { return painted; });
  lock.unlock();
  if (ok) sample.pss_mb = tree_pss_mb(child->pid());
  const auto children = children_of(child->pid());
  child->kill();
  child->wait();
  for (int c : children) ::kill(c, SIGKILL);
  if (!ok) return std::nullopt;
  return sample;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::string other_app = argc > 2 ? argv[2] : "";
  std::string tmpl = (fs::temp_directory_path() / "tv-startup-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path root = tmpl;
  const fs::path empty_home = root / "empty";
  const fs::path library_home = root / "library";
  fs::create_directories(empty_home);
  make_library_home(library_home);
  const fs::path other_empty_home = root / "other-empty";
  const fs::path other_library_home = root / "other-library";
  if (!other_app.empty()) {
    fs::create_directories(other_empty_home);
    make_library_home(other_library_home);
  }

  std::printf("| case | app ms | minimal ms | ratio | app PSS MB | minimal PSS MB | ratio |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::map<std::string, std::map<std::string, std::vector<double>>> steps;
  struct Case {
    const char* name;
    fs::path home;
    fs::path other_home;
    const char* first_screen;
  };
  for (const auto& [name, home, other_home, first_screen] :
       {Case{"signed out, empty home", empty_home, other_empty_home, kSignedOutScreen},
        Case{"signed in, 200 videos, 2000 clips", library_home, other_library_home,
             kSignedInScreen}}) {
    std::vector<double> app_ms, app_mb, other_ms, other_mb, min_ms, min_mb;
    const auto run_app = [&] {
      if (auto s = run_once(TV_APP_PATH, home, first_screen)) {
        app_ms.push_back(s->ms);
        app_mb.push_back(s->pss_mb);
        for (const auto& [step, ms] : s->steps_ms) steps[name][step].push_back(ms);
      }
    };
    const auto run_other = [&] {
      if (other_app.empty()) return;
      if (auto s = run_once(other_app, other_home, first_screen)) {
        other_ms.push_back(s->ms);
        other_mb.push_back(s->pss_mb);
      }
    };
    for (int i = 0; i < runs; ++i) {
      // The two builds take turns at going first.
      tv::bench::alternate_pair(i, run_app, run_other);
      if (auto s = run_once(TV_MINIMAL_PAGE_PATH, home, first_screen)) {
        min_ms.push_back(s->ms);
        min_mb.push_back(s->pss_mb);
      }
    }
    const auto row = [&](const std::string& label, const std::vector<double>& ms,
                         const std::vector<double>& mb) {
      std::printf("| %s | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f |\n", label.c_str(), median(ms),
                  median(min_ms), median(ms) / median(min_ms), median(mb), median(min_mb),
                  median(mb) / median(min_mb));
    };
    row(name, app_ms, app_mb);
    if (!other_app.empty()) row(std::string(name) + " (other app)", other_ms, other_mb);
  }
  std::printf("\n| case | step | median ms |\n|---|---|---|\n");
  for (const auto& [name, by_step] : steps)
    for (const auto& [step, values] : by_step)
      std::printf("| %s | %s | %.2f |\n", name.c_str(), step.c_str(), median(values));
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

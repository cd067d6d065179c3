#pragma once
// What the benchmarks that talk to the backend share: the local backend
// started on a free loopback port, peak memory of a process, and the small
// timing helpers. Header-only; a benchmark that includes it defines
// TV_LOCAL_BACKEND (the server's path) in its CMakeLists.

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/process.h"

namespace bench {

[[noreturn]] inline void die(const char* bench, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", bench, what.c_str());
  std::exit(1);
}

inline double now_secs() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double timed(const std::function<void()>& fn) {
  const double start = now_secs();
  fn();
  return now_secs() - start;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Backend {
  std::optional<base::Subprocess> proc;
  std::string url;
};

// Nothing printed by the server reaches the benchmark's output.
inline Backend start_backend(const char* bench, const std::filesystem::path& state,
                             const std::vector<std::string>& more_args = {}) {
#ifdef TV_LOCAL_BACKEND
  const std::string exe = TV_LOCAL_BACKEND;
#else
  const std::string exe = "tessarvolde-local-backend";
#endif
  base::Subprocess::Options p;
  p.argv = {exe, "--port", "0", "--state", state.string()};
  p.argv.insert(p.argv.end(), more_args.begin(), more_args.end());
  p.pipe_stdin = false;
  p.on_stderr_line = [](std::string_view) {};
  auto started = base::Subprocess::start(std::move(p));
  if (!started) die(bench, "local backend: " + started.error().chain());
  Backend b;
  b.proc.emplace(std::move(*started));
  auto line = b.proc->read_line();
  if (!line || line->empty()) die(bench, "local backend printed no URL");
  b.url = *line;
  return b;
}

// kB of a process's peak resident memory ("self" for this one).
inline long peak_rss_kb(const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace bench

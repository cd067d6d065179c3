// player_bench: what playing a long video costs, against mpv. A 60 s 1080p30
// H.264 + AAC file is made in the run, then played for its whole length by
// (a) our stack — decode, present loop and GL layer in a plain GTK window at
// 1280x720 — and (b) mpv with software decoding and its OpenGL output at the
// same size (allowed onto the software renderer, as ours is), both into a private null sink of the sound server (or no sound
// device when the server cannot start). Reported: CPU time for the 60 s (user
// + system, every thread), A/V offset of painted frames against the audio
// clock (mean, 95th percentile), open to first paint, seek latency over 20
// random targets (median, 95th percentile) and peak memory.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/player/player_bench

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "base/process.h"
#include "native_player/audio/audio_output.h"
#include "native_player/audio/pump.h"
#include "native_player/gtk/gl_view.h"
#include "native_player/player/native_player.h"
#include "reactive/async/glib_loop.h"

namespace fs = std::filesystem;
using namespace tv;
using namespace tv::player;
using Clock = std::chrono::steady_clock;

namespace {

// TV_BENCH_SECONDS shortens the run while looking into a cost.
const int kSeconds = [] {
  const char* v = std::getenv("TV_BENCH_SECONDS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 10 ? n : 60;
}();
constexpr int kSeeks = 20;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double cpu_secs(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Stats {
  double mean = 0, p50 = 0, p95 = 0;
};
Stats stats(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  for (double x : v) s.mean += x;
  s.mean /= double(v.size());
  s.p50 = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(0.95 * double(v.size()))) - 1)];
  return s;
}

struct Result {
  double cpu = 0;
  Stats av, seek;
  double first_paint_ms = 0;
  double peak_mb = 0;
};

// A /proc stat file: the name in parentheses and user + system seconds.
std::pair<std::string, double> read_stat(const fs::path& file) {
  std::ifstream in(file);
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return {"", 0.0};
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(f);
    if (i == 15) break;
  }
  return {stat.substr(open + 1, close - open - 1), ticks / double(sysconf(_SC_CLK_TCK))};
}

// A child's user + system time so far.
double proc_cpu_secs(pid_t pid) { return read_stat(fmt::format("/proc/{}/stat", pid)).second; }

void pump_loop(double ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(ms));
  while (Clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool wait_loop(const std::function<bool()>& done, double ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(ms));
  while (Clock::now() < end) {
    if (done()) return true;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Lines the player writes while it plays: A/V readings and post-seek paints.
struct Readings {
  std::mutex mu;
  std::vector<double> offsets;
  std::optional<Clock::time_point> first_post_seek;
};

// CPU seconds of this process's threads so far, summed by thread name.
std::map<std::string, double> cpu_by_thread() {
  std::map<std::string, double> out;
  for (const auto& t : fs::directory_iterator("/proc/self/task")) {
    auto [name, secs] = read_stat(t.path() / "stat");
    // Numbered worker threads count as one kind.
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-')) {
      name.pop_back();
    }
    out[name] += secs;
  }
  return out;
}

Result run_ours(const std::string& file, const std::vector<double>& targets) {
  Readings r;
  base::set_diag_sink([&](std::string_view line) {
    static const std::regex av(R"(^\[av-sync\] image=-?\d+ audio=-?\d+ offset=(-?\d+))");
    std::cmatch m;
    std::lock_guard lk(r.mu);
    if (std::regex_search(line.begin(), line.end(), m, av)) r.offsets.push_back(std::fabs(std::stod(m[1])));
    if (line.find("first-post-seek paint") != std::string_view::npos && !r.first_post_seek) {
      r.first_post_seek = Clock::now();
    }
  });
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 720);
  auto layer = GlLayer::create();
  gtk_container_add(GTK_CONTAINER(win), layer->widget());
  gtk_widget_show_all(win);
  pump_loop(300);

  Result out;
  const double cpu0 = cpu_secs(RUSAGE_SELF);
  const auto t0 = Clock::now();
  BuildEnv env;
  env.make_view = [](std::uint32_t w, std::uint32_t h) -> base::Result<std::shared_ptr<FrameView>> {
    return std::shared_ptr<FrameView>(GlView::create(w, h));
  };
  auto built = build_player(file, 0, env);
  if (!built) {
    std::fprintf(stderr, "build failed: %s\n", built.error().chain().c_str());
    std::exit(1);
  }
  auto player = std::move(*built);
  audio_pump::get()->attach(player->feed());
  layer->set_source(std::dynamic_pointer_cast<GlView>(player->view()));
  wait_loop([&] { return layer->rendered() > 0; }, 10000);
  out.first_paint_ms = ms_since(t0);

  const auto threads0 = cpu_by_thread();
  const auto renders0 = layer->rendered();
  player->play();
  pump_loop(kSeconds * 1000.0);
  std::fprintf(stderr, "ours: %llu renders in %d s\n", static_cast<unsigned long long>(layer->rendered() - renders0),
               kSeconds);
  out.cpu = cpu_secs(RUSAGE_SELF) - cpu0;
  for (const auto& [name, secs] : cpu_by_thread()) {
    const double before = threads0.count(name) ? threads0.at(name) : 0.0;
    if (secs - before >= 0.5) std::fprintf(stderr, "ours: %-20s %6.1f s\n", name.c_str(), secs - before);
  }
  {
    std::lock_guard lk(r.mu);
    out.av = stats(r.offsets);
  }
  std::vector<double> seeks;
  for (double t : targets) {
    {
      std::lock_guard lk(r.mu);
      r.first_post_seek.reset();
    }
    const auto s0 = Clock::now();
    player->seek(static_cast<std::int64_t>(t * 1000));
    wait_loop([&] {
      std::lock_guard lk(r.mu);
      return r.first_post_seek.has_value();
    }, 5000);
    std::lock_guard lk(r.mu);
    if (r.first_post_seek) seeks.push_back(std::chrono::duration<double, std::milli>(*r.first_post_seek - s0).count());
    pump_loop(300);
  }
  out.seek = stats(seeks);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  out.peak_mb = double(u.ru_maxrss) / 1024.0;
  player.reset();
  gtk_widget_destroy(win);
  base::set_diag_sink({});
  return out;
}

// One JSON IPC connection to mpv.
struct MpvIpc {
  int fd = -1;
  std::string buf;
  bool connect_to(const std::string& path) {
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void send(const std::string& json) {
    const std::string line = json + "\n";
    (void)!::write(fd, line.data(), line.size());
  }
  // The next line, or nothing after `ms`.
  std::optional<std::string> line(double ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(ms));
    for (;;) {
      if (auto nl = buf.find('\n'); nl != std::string::npos) {
        std::string l = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        return l;
      }
      if (Clock::now() >= end) return std::nullopt;
      timeval tv{0, 20000};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n > 0) buf.append(chunk, static_cast<std::size_t>(n));
    }
  }
  bool wait_event(const std::string& name, double ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(ms));
    while (Clock::now() < end) {
      auto l = line(ms_remaining(end));
      if (l && l->find("\"event\":\"" + name + "\"") != std::string::npos) return true;
    }
    return false;
  }
  static double ms_remaining(Clock::time_point end) {
    return std::max(0.0, std::chrono::duration<double, std::milli>(end - Clock::now()).count());
  }
  ~MpvIpc() {
    if (fd >= 0) close(fd);
  }
};

Result run_mpv(const std::string& file, const std::vector<double>& targets, const fs::path& dir, bool pulse) {
  Result out;
  const std::string sock = (dir / "mpv.sock").string();
  base::Subprocess::Options o;
  o.argv = {"mpv", "--no-config", "--hwdec=no", "--vo=gpu", "--gpu-api=opengl",
            // Mesa's software renderer, as ours uses here: mpv refuses it unless told.
            "--opengl-sw=yes", "--geometry=1280x720",
            "--autofit=1280x720", pulse ? "--ao=pulse" : "--ao=null", "--input-ipc-server=" + sock, "--pause=no",
            "--keep-open=yes", "--really-quiet", file};
  o.pipe_stdin = false;
  o.pipe_stdout = false;
  o.on_stderr_line = [](std::string_view) {};
  const auto t0 = Clock::now();
  auto p = base::Subprocess::start(std::move(o));
  if (!p) {
    std::fprintf(stderr, "mpv did not start\n");
    return out;
  }
  MpvIpc ipc;
  while (!ipc.connect_to(sock) && ms_since(t0) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ipc.wait_event("playback-restart", 10000);
  out.first_paint_ms = ms_since(t0);
  const double cpu0 = proc_cpu_secs(p->pid());
  std::vector<double> av;
  const auto play_end = Clock::now() + std::chrono::seconds(kSeconds);
  while (Clock::now() < play_end) {
    ipc.send(R"({"command":["get_property","avsync"],"request_id":7})");
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (auto l = ipc.line(MpvIpc::ms_remaining(until))) {
      static const std::regex val(R"("data":(-?[0-9.eE+-]+).*"request_id":7)");
      std::smatch m;
      if (std::regex_search(*l, m, val)) av.push_back(std::fabs(std::stod(m[1])) * 1000.0);
    }
  }
  out.av = stats(av);
  out.cpu = proc_cpu_secs(p->pid()) - cpu0;
  {
    std::ifstream in(fmt::format("/proc/{}/status", p->pid()));
    std::string l;
    while (std::getline(in, l)) {
      if (l.rfind("VmHWM:", 0) == 0) out.peak_mb = std::stod(l.substr(6)) / 1024.0;
    }
  }
  std::vector<double> seeks;
  for (double t : targets) {
    const auto s0 = Clock::now();
    ipc.send(fmt::format(R"({{"command":["seek",{},"absolute"]}})", t));
    if (ipc.wait_event("playback-restart", 5000)) seeks.push_back(ms_since(s0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  out.seek = stats(seeks);
  p->kill();
  p->wait();
  return out;
}

std::optional<base::Subprocess> start_null_sink(const fs::path& dir) {
  const auto script = dir / "null.pa";
  const auto socket = dir / "native";
  std::ofstream(script) << "load-module module-null-sink sink_name=benchnull\n"
                        << "load-module module-native-protocol-unix socket=" << socket.string()
                        << " auth-anonymous=1\nset-default-sink benchnull\n";
  base::Subprocess::Options o;
  o.argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=5", "--disable-shm=yes", "--use-pid-file=no",
            "--log-level=error", "-F", script.string()};
  o.env = {{"HOME", dir.string()}, {"XDG_RUNTIME_DIR", dir.string()}, {"PULSE_RUNTIME_PATH", dir.string()}};
  o.pipe_stdin = false;
  o.pipe_stdout = false;
  o.on_stderr_line = [](std::string_view) {};
  auto p = base::Subprocess::start(std::move(o));
  if (!p) return std::nullopt;
  for (int i = 0; i < 500 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!fs::exists(socket)) return std::nullopt;
  setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
  return std::move(*p);
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "player_bench needs a display (xvfb-run)\n");
    return 1;
  }
  rx::GlibLoop loop;
  const fs::path dir = fs::temp_directory_path() / fmt::format("player-bench-{}", getpid());
  fs::create_directories(dir);
  const std::string file = (dir / "src.mp4").string();
  std::fprintf(stderr, "making a %d s 1080p30 H.264 + AAC source...\n", kSeconds);
  base::RunOptions mk;
  mk.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             fmt::format("testsrc2=size=1920x1080:rate=30:duration={}", kSeconds), "-f", "lavfi", "-i",
             fmt::format("sine=frequency=440:duration={}", kSeconds), "-c:v", "libx264", "-preset", "veryfast",
             "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file};
  if (auto r = base::run(mk); !r || !r->success()) {
    std::fprintf(stderr, "ffmpeg failed\n");
    return 1;
  }
  auto sink = start_null_sink(dir);
  const bool pulse = sink.has_value();
  if (pulse) {
    auto out = open_pulse_output();
    if (!out || !audio_pump::init_with(std::move(*out))) return 1;
  } else if (!audio_pump::init_with(make_null_output())) {
    return 1;
  }
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pick(1.0, kSeconds - 2.0);
  std::vector<double> targets;
  for (int i = 0; i < kSeeks; ++i) targets.push_back(std::round(pick(rng) * 10) / 10);

  const Result ours = run_ours(file, targets);
  const Result mpv = run_mpv(file, targets, dir, pulse);
  std::printf("sink: %s\n", pulse ? "private null sink of the sound server" : "none (null outputs)");
  std::printf("%-34s %12s %12s\n", "", "ours", "mpv");
  std::printf("%-34s %12.1f %12.1f   (ratio %.2f)\n", fmt::format("CPU time for the {} s (s)", kSeconds).c_str(), ours.cpu, mpv.cpu,
              mpv.cpu > 0 ? ours.cpu / mpv.cpu : 0.0);
  std::printf("%-34s %12.1f %12.1f\n", "A/V offset mean (ms)", ours.av.mean, mpv.av.mean);
  std::printf("%-34s %12.1f %12.1f\n", "A/V offset p95 (ms)", ours.av.p95, mpv.av.p95);
  std::printf("%-34s %12.1f %12.1f\n", "open to first paint (ms)", ours.first_paint_ms, mpv.first_paint_ms);
  std::printf("%-34s %12.1f %12.1f\n", "seek latency median (ms)", ours.seek.p50, mpv.seek.p50);
  std::printf("%-34s %12.1f %12.1f\n", "seek latency p95 (ms)", ours.seek.p95, mpv.seek.p95);
  std::printf("%-34s %12.1f %12.1f\n", "peak memory (MB)", ours.peak_mb, mpv.peak_mb);
  sink.reset();
  fs::remove_all(dir);
  return 0;
}

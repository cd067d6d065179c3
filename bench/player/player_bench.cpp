// player_bench: what playing a long video costs, against mpv. A 60 s 1080p30
// H.264 + AAC file is made in the run, then played for its whole length by
// (a) our stack — decode, present loop and video layer in a plain GTK window at
// 1280x720 — and (b) mpv with software decoding on the output it picks by
// itself here (X11 images: with no GPU it refuses its OpenGL output, and when
// forced onto the software renderer it drops about half its frames, so its
// CPU would pay for half the pictures), at the same size, both into a private
// null sink of the sound server (or no sound device when the server cannot
// start). Rounds alternate the order (ours first, then mpv first), since the
// machine's load moves between runs.
//
// Reported per round: CPU time for the play (user + system, every thread),
// video time played against wall time (falling behind), frames presented and
// dropped, CPU per presented frame, A/V offset of painted frames against the
// audio clock (mean, 95th percentile), open to first paint, PSS while playing,
// and paused seeks to 20 random targets (median, 95th percentile) of two
// kinds, like against like: our first paint (the key-frame preview) against
// mpv's key-frame seek (the per-seek form of --hr-seek=no), and the target
// frame itself against mpv's exact seek.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/player/player_bench
// TV_BENCH_SECONDS shortens the video; TV_BENCH_ROUNDS sets the rounds (2);
// TV_BENCH_MAPPINGS=1 prints both processes' PSS by mapping.

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "native_player/gtk/video_view.h"
#include "native_player/player/native_player.h"
#include "reactive/async/glib_loop.h"

namespace fs = std::filesystem;
using namespace tv;
using namespace tv::player;
using Clock = std::chrono::steady_clock;

namespace {

const int kSeconds = [] {
  const char* v = std::getenv("TV_BENCH_SECONDS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 10 ? n : 60;
}();
const int kRounds = [] {
  const char* v = std::getenv("TV_BENCH_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 1 ? n : 2;
}();
constexpr int kSeeks = 20;
constexpr double kFps = 30.0;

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
  double cpu = 0;        // seconds for the play
  double wall = 0;       // seconds the play took
  double played = 0;     // seconds of video it went through
  double presented = 0;  // frames drawn
  double dropped = 0;    // frames of the played span not drawn
  Stats av, seek_preview, seek_exact;
  double first_paint_ms = 0;
  double pss_mb = 0;
  double cpu_per_frame_ms() const { return presented > 0 ? cpu * 1000.0 / presented : 0.0; }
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

// Proportional set size of a process (its share of shared pages), in MB.
double pss_mb(const std::string& pid) {
  std::ifstream in(fmt::format("/proc/{}/smaps_rollup", pid));
  std::string l;
  while (std::getline(in, l)) {
    if (l.rfind("Pss:", 0) == 0) return std::stod(l.substr(4)) / 1024.0;
  }
  return 0;
}

// PSS of a process by mapping, in MB: each file by its name, anonymous memory
// as the kernel names it ([heap], [stack], [anon]). Printed with
// TV_BENCH_MAPPINGS=1 to see where ours and mpv's differ.
std::map<std::string, double> pss_by_mapping(const std::string& pid) {
  std::ifstream in(fmt::format("/proc/{}/smaps", pid));
  std::map<std::string, double> out;
  std::string l, name;
  while (std::getline(in, l)) {
    if (l.rfind("Pss:", 0) == 0) {
      out[name] += std::stod(l.substr(4)) / 1024.0;
      continue;
    }
    // A mapping's header: address range, permissions, offset, device, inode, then the name.
    std::istringstream fields(l);
    std::string range, perms, offset, dev, inode;
    if (!(fields >> range >> perms >> offset >> dev >> inode) || range.find('-') == std::string::npos ||
        perms.size() != 4) {
      continue;
    }
    name.clear();
    std::getline(fields >> std::ws, name);
    if (name.empty()) name = "[anon]";
    else if (name.rfind("[stack:", 0) == 0) name = "[stack]";
  }
  return out;
}

bool print_mappings() {
  const char* v = std::getenv("TV_BENCH_MAPPINGS");
  return v && *v == '1';
}

void print_pss_by_mapping(const char* who, const std::map<std::string, double>& by_name) {
  std::vector<std::pair<double, std::string>> rows;
  double rest = 0;
  for (const auto& [name, mb] : by_name) {
    if (mb >= 0.5) rows.emplace_back(mb, name);
    else rest += mb;
  }
  std::sort(rows.rbegin(), rows.rend());
  for (const auto& [mb, name] : rows) std::fprintf(stderr, "  %s pss: %7.1f MB %s\n", who, mb, name.c_str());
  std::fprintf(stderr, "  %s pss: %7.1f MB (%zu mappings below 0.5 MB)\n", who, rest, by_name.size() - rows.size());
}

// Runs the main loop until `done` or `ms`, blocking between events as the
// program's loop does: a loop that polled would count its own spinning in
// the player's CPU. A 10 ms timer bounds how late `done` is seen.
bool wait_loop(const std::function<bool()>& done, double ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(ms));
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = false;
  while (Clock::now() < end && !(met = done())) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return met || done();
}

void pump_loop(double ms) { wait_loop([] { return false; }, ms); }

// Lines the player writes: A/V readings while playing, paused paints (with
// their picture time) after a seek.
struct Readings {
  std::mutex mu;
  std::vector<double> offsets;
  std::vector<std::pair<Clock::time_point, std::int64_t>> paused_paints;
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

// The frame a seek to `t` s shows exactly: the one whose time span holds t.
bool shows_target(std::int64_t pts_ms, double t) { return double(pts_ms) + 1000.0 / kFps > t * 1000.0; }

Result run_ours(const std::string& file, const std::vector<double>& targets) {
  Readings r;
  base::set_diag_sink([&](std::string_view line) {
    static const std::regex av(R"(^\[av-sync\] image=-?\d+ audio=-?\d+ offset=(-?\d+))");
    static const std::regex paused(R"(present\(paused\): frame pts=(-?\d+))");
    std::cmatch m;
    std::lock_guard lk(r.mu);
    if (std::regex_search(line.begin(), line.end(), m, av)) r.offsets.push_back(std::fabs(std::stod(m[1])));
    if (std::regex_search(line.begin(), line.end(), m, paused)) {
      r.paused_paints.emplace_back(Clock::now(), std::stoll(m[1]));
    }
  });
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 720);
  auto layer = VideoLayer::create();
  gtk_container_add(GTK_CONTAINER(win), layer->widget());
  gtk_widget_show_all(win);
  pump_loop(300);

  Result out;
  const auto t0 = Clock::now();
  BuildEnv env;
  env.make_view = [](std::uint32_t w, std::uint32_t h) -> base::Result<std::shared_ptr<FrameView>> {
    return std::shared_ptr<FrameView>(VideoView::create(w, h));
  };
  auto built = build_player(file, 0, env);
  if (!built) {
    std::fprintf(stderr, "build failed: %s\n", built.error().chain().c_str());
    std::exit(1);
  }
  auto player = std::move(*built);
  audio_pump::get()->attach(player->feed());
  layer->set_source(std::dynamic_pointer_cast<VideoView>(player->view()));
  wait_loop([&] { return layer->rendered() > 0; }, 10000);
  out.first_paint_ms = ms_since(t0);

  const auto threads0 = cpu_by_thread();
  const auto renders0 = layer->rendered();
  const double cpu0 = cpu_secs(RUSAGE_SELF);
  const std::int64_t clock0 = player->clock_ms();
  const auto play0 = Clock::now();
  player->play();
  // Until the video's end, or a quarter more than its length when it falls behind.
  wait_loop([&] { return player->clock_ms() >= (kSeconds - 0.2) * 1000; }, kSeconds * 1250.0);
  out.pss_mb = pss_mb("self");
  if (print_mappings()) print_pss_by_mapping("ours", pss_by_mapping("self"));
  out.wall = ms_since(play0) / 1000.0;
  out.cpu = cpu_secs(RUSAGE_SELF) - cpu0;
  out.played = double(player->clock_ms() - clock0) / 1000.0;
  out.presented = double(layer->rendered() - renders0);
  out.dropped = std::max(0.0, out.played * kFps - out.presented);
  for (const auto& [name, secs] : cpu_by_thread()) {
    const double before = threads0.count(name) ? threads0.at(name) : 0.0;
    if (secs - before >= 0.5) std::fprintf(stderr, "  ours: %-20s %6.1f s\n", name.c_str(), secs - before);
  }
  std::fprintf(stderr, "  ours: picture buffers handed out %llu, made %llu\n",
               static_cast<unsigned long long>(player->buffers().taken()),
               static_cast<unsigned long long>(player->buffers().made()));
  {
    std::lock_guard lk(r.mu);
    out.av = stats(r.offsets);
  }
  player->pause();
  pump_loop(500);
  std::vector<double> previews, exacts;
  for (double t : targets) {
    {
      std::lock_guard lk(r.mu);
      r.paused_paints.clear();
    }
    const auto s0 = Clock::now();
    player->seek(static_cast<std::int64_t>(t * 1000));
    wait_loop([&] {
      std::lock_guard lk(r.mu);
      return std::any_of(r.paused_paints.begin(), r.paused_paints.end(),
                         [&](const auto& p) { return shows_target(p.second, t); });
    }, 5000);
    std::lock_guard lk(r.mu);
    if (r.paused_paints.empty()) continue;
    previews.push_back(std::chrono::duration<double, std::milli>(r.paused_paints.front().first - s0).count());
    for (const auto& [at, pts] : r.paused_paints) {
      if (shows_target(pts, t)) {
        exacts.push_back(std::chrono::duration<double, std::milli>(at - s0).count());
        break;
      }
    }
  }
  out.seek_preview = stats(previews);
  out.seek_exact = stats(exacts);
  player.reset();
  gtk_widget_destroy(win);
  pump_loop(200);
  base::set_diag_sink({});
  return out;
}

// One JSON IPC connection to mpv.
struct MpvIpc {
  int fd = -1;
  std::string buf;
  int next_id = 100;
  bool connect_to(const std::string& path) {
    if (fd >= 0) close(fd);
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
  // A numeric property, or nothing (unknown, or no answer within a second).
  std::optional<double> number(const std::string& property) {
    const int id = ++next_id;
    send(fmt::format(R"({{"command":["get_property","{}"],"request_id":{}}})", property, id));
    const std::regex val(fmt::format(R"("data":(-?[0-9.eE+-]+).*"request_id":{}\b)", id));
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (auto l = line(ms_remaining(end))) {
      std::smatch m;
      if (l->find(fmt::format("\"request_id\":{}", id)) == std::string::npos) continue;
      if (std::regex_search(*l, m, val)) return std::stod(m[1]);
      return std::nullopt;
    }
    return std::nullopt;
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
  fs::remove(sock);
  base::Subprocess::Options o;
  o.argv = {"mpv", "--no-config", "--hwdec=no", "--vo=x11", "--geometry=1280x720", "--autofit=1280x720",
            pulse ? "--ao=pulse" : "--ao=null", "--input-ipc-server=" + sock, "--pause=no", "--keep-open=yes",
            "--really-quiet", file};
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
  const auto play0 = Clock::now();
  const double pos0 = ipc.number("time-pos").value_or(0);
  const double vo_drops0 = ipc.number("frame-drop-count").value_or(0);
  const double dec_drops0 = ipc.number("decoder-frame-drop-count").value_or(0);
  std::vector<double> av;
  double pos = pos0;
  const auto give_up = Clock::now() + std::chrono::milliseconds(kSeconds * 1250);
  while (pos < kSeconds - 0.2 && Clock::now() < give_up) {
    if (auto v = ipc.number("avsync")) av.push_back(std::fabs(*v) * 1000.0);
    pos = ipc.number("time-pos").value_or(pos);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  out.pss_mb = pss_mb(std::to_string(p->pid()));
  if (print_mappings()) print_pss_by_mapping("mpv", pss_by_mapping(std::to_string(p->pid())));
  out.wall = ms_since(play0) / 1000.0;
  out.cpu = proc_cpu_secs(p->pid()) - cpu0;
  out.played = pos - pos0;
  out.dropped = ipc.number("frame-drop-count").value_or(0) - vo_drops0 +
                ipc.number("decoder-frame-drop-count").value_or(0) - dec_drops0;
  out.presented = std::max(0.0, out.played * kFps - out.dropped);
  out.av = stats(av);
  ipc.send(R"({"command":["set_property","pause",true]})");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Key-frame seeks (what --hr-seek=no makes of every seek), then exact ones.
  for (const char* kind : {"keyframes", "exact"}) {
    std::vector<double> seeks;
    for (double t : targets) {
      const auto s0 = Clock::now();
      ipc.send(fmt::format(R"({{"command":["seek",{},"absolute+{}"]}})", t, kind));
      if (ipc.wait_event("playback-restart", 5000)) seeks.push_back(ms_since(s0));
    }
    (std::string_view(kind) == "exact" ? out.seek_exact : out.seek_preview) = stats(seeks);
  }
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
  o.argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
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

void print_round(int round, const Result& ours, const Result& mpv, bool ours_first) {
  auto ratio = [](double a, double b) { return b > 0 ? fmt::format("{:.2f}", a / b) : std::string("-"); };
  std::printf("\nround %d (%s first)\n", round, ours_first ? "ours" : "mpv");
  std::printf("%-36s %10s %10s %8s\n", "", "ours", "mpv", "ratio");
  auto row = [&](const char* name, double a, double b, bool with_ratio) {
    std::printf("%-36s %10.1f %10.1f %8s\n", name, a, b, with_ratio ? ratio(a, b).c_str() : "");
  };
  row("CPU for the play (s)", ours.cpu, mpv.cpu, true);
  row("wall time of the play (s)", ours.wall, mpv.wall, false);
  row("video played (s)", ours.played, mpv.played, false);
  row("frames presented", ours.presented, mpv.presented, false);
  row("frames dropped", ours.dropped, mpv.dropped, false);
  row("CPU per presented frame (ms)", ours.cpu_per_frame_ms(), mpv.cpu_per_frame_ms(), true);
  row("PSS while playing (MB)", ours.pss_mb, mpv.pss_mb, true);
  row("A/V offset mean (ms)", ours.av.mean, mpv.av.mean, false);
  row("A/V offset p95 (ms)", ours.av.p95, mpv.av.p95, false);
  row("open to first paint (ms)", ours.first_paint_ms, mpv.first_paint_ms, true);
  row("key-frame seek median (ms)", ours.seek_preview.p50, mpv.seek_preview.p50, true);
  row("key-frame seek p95 (ms)", ours.seek_preview.p95, mpv.seek_preview.p95, true);
  row("exact seek median (ms)", ours.seek_exact.p50, mpv.seek_exact.p50, true);
  row("exact seek p95 (ms)", ours.seek_exact.p95, mpv.seek_exact.p95, true);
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

  std::printf("sink: %s; mpv: --vo=x11 --hwdec=no\n", pulse ? "private null sink of the sound server" : "none (null outputs)");
  std::vector<double> cpu_ratio, frame_ratio, pss_ratio;
  for (int round = 1; round <= kRounds; ++round) {
    const bool ours_first = round % 2 == 1;
    Result ours, mpv;
    if (ours_first) {
      ours = run_ours(file, targets);
      mpv = run_mpv(file, targets, dir, pulse);
    } else {
      mpv = run_mpv(file, targets, dir, pulse);
      ours = run_ours(file, targets);
    }
    print_round(round, ours, mpv, ours_first);
    std::fflush(stdout);
    if (mpv.cpu > 0) cpu_ratio.push_back(ours.cpu / mpv.cpu);
    if (mpv.cpu_per_frame_ms() > 0) frame_ratio.push_back(ours.cpu_per_frame_ms() / mpv.cpu_per_frame_ms());
    if (mpv.pss_mb > 0) pss_ratio.push_back(ours.pss_mb / mpv.pss_mb);
  }
  auto range = [](std::vector<double> v) {
    if (v.empty()) return std::string("-");
    std::sort(v.begin(), v.end());
    return fmt::format("{:.2f} ({:.2f}-{:.2f})", v[v.size() / 2], v.front(), v.back());
  };
  std::printf("\nratios over %d rounds, median (range): CPU %s, CPU per presented frame %s, PSS %s\n", kRounds,
              range(cpu_ratio).c_str(), range(frame_ratio).c_str(), range(pss_ratio).c_str());
  sink.reset();
  fs::remove_all(dir);
  return 0;
}

#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "base/line_splitter.h"
#include "base/log.h"

extern char** environ;

namespace base {
namespace {

using EnvOverrides = std::map<std::string, std::optional<std::string>>;

constexpr std::size_t kReadChunk = 65536;
// Progress output redraws its line with "\r": each redraw is a line of its own.
constexpr LineRules kStderrLines{.carriage_return_ends_line = true};
// How often a waiting runner looks at the cancel flag: well inside the 200 ms
// a cancelled job may take to stop.
constexpr int kCancelPollMs = 20;

// A pipe end that lands on 0-2 (the parent closed its own standard streams)
// would be overwritten by the child's own redirections; keep ours above them.
int above_standard_streams(int fd) {
  if (fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

Status make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Error::from_errno("pipe", errno);
  read_end = UniqueFd(above_standard_streams(fds[0]));
  write_end = UniqueFd(above_standard_streams(fds[1]));
  if (!read_end.valid() || !write_end.valid()) return Error::from_errno("pipe", errno);
  return ok_status();
}

void set_nonblocking(const UniqueFd& fd) {
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
  std::size_t n = confstr(_CS_PATH, nullptr, 0);
  if (n == 0) return "/bin:/usr/bin";
  std::string path(n, '\0');
  confstr(_CS_PATH, path.data(), n);
  path.resize(n - 1);
  return path;
}

std::optional<std::string> find_on_path(std::string_view program, const char* path_var) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string_view::npos) return std::string(program);
  const std::string search = path_var ? std::string(path_var) : default_search_path();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = search.find(':', start);
    std::string dir = search.substr(start, end == std::string::npos ? end : end - start);
    if (dir.empty()) dir = ".";  // an empty entry means the current folder
    std::string candidate = dir + "/" + std::string(program);
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::vector<std::string> child_environment(const EnvOverrides& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view key = entry.substr(0, entry.find('='));
    if (overrides.count(std::string(key)) == 0) env.emplace_back(entry);
  }
  for (const auto& [key, value] : overrides) {
    if (value) env.push_back(key + "=" + *value);
  }
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// What one of the child's standard streams is connected to.
struct StreamTarget {
  enum Kind { kInherit, kDevNull, kPipe } kind = kInherit;
  int fd = -1;  // the child's end, for kPipe

  static StreamTarget pipe(const UniqueFd& fd) { return {kPipe, fd.get()}; }
  static StreamTarget dev_null() { return {kDevNull, -1}; }
};

struct SpawnRequest {
  std::vector<std::string> argv{};
  EnvOverrides env{};
  std::optional<std::string> cwd{};
  StreamTarget in{}, out{}, err{};
  // A pipe for descriptor 3, or nothing there.
  StreamTarget fd3{};
  // Detached children get a session of their own (they outlive us); the
  // others a process group of their own, so a kill reaches their children too.
  bool new_session = false;
  WorkPriority priority = WorkPriority::normal;
};

Error start_error(std::string_view program, int err) {
  return Error::from_errno(fmt::format("failed to start {}", program), err);
}

class SpawnActions {
 public:
  SpawnActions() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  int connect(const StreamTarget& t, int child_fd, int dev_null_flags) {
    switch (t.kind) {
      case StreamTarget::kPipe:
        return posix_spawn_file_actions_adddup2(&actions_, t.fd, child_fd);
      case StreamTarget::kDevNull:
        return posix_spawn_file_actions_addopen(&actions_, child_fd, "/dev/null", dev_null_flags,
                                                0);
      case StreamTarget::kInherit:
        break;
    }
    return 0;
  }

  int prepare(const SpawnRequest& req) {
    int rc = 0;
    if ((rc = connect(req.in, 0, O_RDONLY)) != 0) return rc;
    if ((rc = connect(req.out, 1, O_WRONLY)) != 0) return rc;
    if ((rc = connect(req.err, 2, O_WRONLY)) != 0) return rc;
    const bool has_fd3 = req.fd3.kind == StreamTarget::kPipe;
    if (has_fd3 && (rc = connect(req.fd3, 3, O_RDONLY)) != 0) return rc;
    if (req.cwd && (rc = posix_spawn_file_actions_addchdir_np(&actions_, req.cwd->c_str())) != 0)
      return rc;
    // Descriptors other code opened without O_CLOEXEC must not reach the
    // child: one holding another child's pipe would keep that pipe from EOF.
    if ((rc = posix_spawn_file_actions_addclosefrom_np(&actions_, has_fd3 ? 4 : 3)) != 0) return rc;

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    flags |= req.new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    if ((rc = posix_spawnattr_setflags(&attr_, flags)) != 0) return rc;
    if (!req.new_session && (rc = posix_spawnattr_setpgroup(&attr_, 0)) != 0) return rc;
    sigset_t none;
    sigemptyset(&none);
    if ((rc = posix_spawnattr_setsigmask(&attr_, &none)) != 0) return rc;
    // We ignore SIGPIPE; an ignored signal survives exec, and children such
    // as `head` in a pipeline rely on it being fatal.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // A program started with SIGINT ignored (nohup, some launchers) passes
    // that on; children that are stopped by an interrupt must still stop.
    sigaddset(&defaults, SIGINT);
    return posix_spawnattr_setsigdefault(&attr_, &defaults);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

Result<pid_t> spawn_child(SpawnRequest req) {
  if (req.argv.empty() || req.argv[0].empty()) {
    return Error("failed to start", Error("no program given"));
  }
  const std::string& program = req.argv[0];

  // The program is looked up on the PATH the child will see.
  const char* path_var = std::getenv("PATH");
  std::optional<std::string> path_override;
  if (auto it = req.env.find("PATH"); it != req.env.end()) {
    path_override = it->second;
    path_var = path_override ? path_override->c_str() : nullptr;
  }
  std::optional<std::string> resolved = find_on_path(program, path_var);
  if (!resolved) return start_error(program, ENOENT);

  if (req.cwd) {
    struct stat st {};
    int err = ::stat(req.cwd->c_str(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
    if (err != 0) {
      return Error(fmt::format("failed to start {}", program),
                   Error::from_errno(fmt::format("working folder {}", *req.cwd), err));
    }
  }

  SpawnActions spawn;
  if (int rc = spawn.prepare(req); rc != 0) return start_error(program, rc);

  std::vector<char*> argv = c_strings(req.argv);
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  char** env = environ;
  if (!req.env.empty()) {
    env_strings = child_environment(req.env);
    envp = c_strings(env_strings);
    env = envp.data();
  }

  pid_t pid = -1;
  int rc = 0;
  auto start = [&] { rc = posix_spawn(&pid, resolved->c_str(), spawn.actions(), spawn.attr(), argv.data(), env); };
  if (req.priority == WorkPriority::normal) {
    start();
  } else {
    // A child inherits the priority of the thread that starts it, and a
    // thread cannot raise itself again: a short thread of its own lowers
    // itself and starts the child, so the setting holds from the child's
    // first instruction on, through exec and into what it starts.
    std::thread starter([&] {
      if (auto st = lower_this_thread(req.priority); !st)
        diag("process", "{} runs at the normal priority: {}", program, st.error().chain());
      start();
    });
    starter.join();
  }
  if (rc != 0) return start_error(program, rc);
  return pid;
}

void record_wait_status(std::optional<int> wait_status, RunResult& r) {
  // waitpid on a child of ours fails only when it is no longer ours to wait for.
  if (!wait_status) {
    r.wait_error = ECHILD;
    return;
  }
  int status = *wait_status;
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
    r.core_dumped = WCOREDUMP(status);
  }
}

// Nothing when the child was reaped elsewhere (SIGCHLD set to SIG_IGN).
std::optional<int> wait_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// Kills the child's whole process group (an ffmpeg started by a script dies
// with it). The leader is not reaped yet, so its id cannot have been reused.
void kill_group(pid_t pid) {
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

// The children someone waits on (run, Subprocess), each the leader of its own
// group, so that they can be ended with the program: a curl left waiting on
// an unanswering server would otherwise outlive a closed window. A child
// leaves the list before it is reaped, under the same lock the ending takes,
// so the ending never signals an id that was reused.
class WaitedChildren {
 public:
  static WaitedChildren& get() {
    // Never destroyed: the ending runs at exit, after static destructors may
    // have started.
    static WaitedChildren* children = [] {
      auto* c = new WaitedChildren;
      std::atexit([] { get().end_all(); });
      return c;
    }();
    return *children;
  }

  void add(pid_t pid) {
    std::lock_guard lk(mu_);
    // A thread still at work while the program ends (an idle-priority one
    // gets its turn just then, on a busy machine) may start a child after
    // the ending: it goes at once rather than outliving the program.
    if (ended_) kill_group(pid);
    pids_.push_back(pid);
  }
  void forget(pid_t pid) {
    std::lock_guard lk(mu_);
    std::erase(pids_, pid);
  }
  void end_all() {
    std::lock_guard lk(mu_);
    ended_ = true;
    for (pid_t pid : pids_) kill_group(pid);
  }
  bool ended() const { return ended_; }
  // waitpid(WNOHANG) under the list's lock; a child it reaps (or finds
  // reaped by the system) leaves the list in the same step.
  pid_t try_reap(pid_t pid, int& status) {
    std::lock_guard lk(mu_);
    pid_t done;
    do {
      done = ::waitpid(pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != 0) std::erase(pids_, pid);
    return done;
  }

 private:
  std::mutex mu_;
  std::vector<pid_t> pids_;
  std::atomic<bool> ended_{false};
};

// Waits until the child has ended without reaping it, takes it off the
// waited list, then reaps it.
std::optional<int> reap_waited(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  WaitedChildren::get().forget(pid);
  return wait_blocking(pid);
}

// Kills and reaps a child the runner leaves early (a callback threw), so no
// child outlives the call or stays a zombie.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ > 0) {
      kill_group(pid_);
      reap_waited(pid_);
    }
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  pid_t pid() const { return pid_; }
  std::optional<int> reap() { return reap_waited(std::exchange(pid_, -1)); }
  // True once the child has ended and is reaped (`status` then holds how).
  bool try_reap(std::optional<int>& status) {
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == 0)
      return false;  // still running
    status = reap();
    return true;
  }

 private:
  pid_t pid_;
};

// Why a running child must be killed now, if at all.
class StopWatch {
 public:
  explicit StopWatch(const RunOptions& opts)
      : cancel_(opts.cancel),
        interrupt_(opts.interrupt),
        timeout_(opts.timeout),
        started_(std::chrono::steady_clock::now()) {}

  bool cancelled() const { return cancel_ && cancel_->load(); }
  bool timed_out() const {
    return timeout_ && std::chrono::steady_clock::now() - started_ >= *timeout_;
  }
  bool watching() const { return cancel_ || interrupt_ || timeout_; }
  // True once, when the interrupt flag is first seen raised.
  bool interrupt_due() {
    if (!interrupt_ || interrupted_ || !interrupt_->load()) return false;
    interrupted_ = true;
    return true;
  }

  // How long one wait may block before the flag and the clock are checked.
  int wait_ms() const {
    int ms = -1;
    if (cancel_ || interrupt_) ms = kCancelPollMs;
    if (timeout_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          started_ + *timeout_ - std::chrono::steady_clock::now());
      int left_ms = static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, 60'000));
      ms = ms < 0 ? left_ms : std::min(ms, left_ms);
    }
    return ms;
  }

 private:
  const std::atomic<bool>* cancel_;
  const std::atomic<bool>* interrupt_;
  bool interrupted_ = false;
  std::optional<std::chrono::milliseconds> timeout_;
  std::chrono::steady_clock::time_point started_;
};

// Feeds stdin and drains stdout and stderr of a running child in one poll
// loop, so neither side can block the other whatever order the child uses.
class Pump {
 public:
  Pump(const RunOptions& opts, UniqueFd in, UniqueFd out, UniqueFd err, RunResult& result)
      : opts_(opts),
        in_(std::move(in)),
        out_(std::move(out)),
        err_(std::move(err)),
        result_(result),
        err_lines_(kStderrLines) {
    for (const UniqueFd* fd : {&in_, &out_, &err_}) {
      if (fd->valid()) set_nonblocking(*fd);
    }
    if (opts_.stdin_data && opts_.stdin_data->empty()) in_.reset();
  }

  bool open() const { return in_.valid() || out_.valid() || err_.valid(); }

  // Waits up to `wait_ms` for any stream, then moves what is ready.
  void step(int wait_ms) {
    pollfd fds[3];
    int n = 0;
    if (in_.valid()) fds[n++] = {in_.get(), POLLOUT, 0};
    if (out_.valid()) fds[n++] = {out_.get(), POLLIN, 0};
    if (err_.valid()) fds[n++] = {err_.get(), POLLIN, 0};
    int rc = ::poll(fds, n, wait_ms);
    if (rc < 0) {
      if (errno != EINTR) close_all();
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      // One read per ready stream and turn, so a fast writer on one pipe
      // cannot delay the other pipe or the cancel check.
      if (fds[i].fd == in_.get()) {
        feed_stdin();
      } else if (fds[i].fd == out_.get()) {
        drain(out_, false, 1);
      } else if (fds[i].fd == err_.get()) {
        drain(err_, true, 1);
      }
    }
  }

  // After a kill: keep what the child managed to write, without waiting for
  // grandchildren that may still hold the pipes.
  void drain_ready() {
    constexpr int kMaxReads = 16;  // a full pipe holds far less
    in_.reset();
    if (out_.valid()) drain(out_, false, kMaxReads);
    if (err_.valid()) drain(err_, true, kMaxReads);
    close_all();
  }

  void finish() {
    if (opts_.on_stderr_line) err_lines_.finish(opts_.on_stderr_line);
  }

 private:
  void close_all() {
    in_.reset();
    out_.reset();
    err_.reset();
  }

  void feed_stdin() {
    const std::string& data = *opts_.stdin_data;
    std::size_t len = std::min(kReadChunk, data.size() - written_);
    ssize_t n = ::write(in_.get(), data.data() + written_, len);
    if (n > 0) {
      written_ += static_cast<std::size_t>(n);
      if (written_ == data.size()) in_.reset();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // EPIPE: the child stopped reading; what it did not take is dropped.
      in_.reset();
    }
  }

  // Reads until the pipe is empty or `max_reads` chunks were taken; closes
  // the stream at EOF.
  void drain(UniqueFd& fd, bool is_stderr, int max_reads) {
    char buf[kReadChunk];
    for (int reads = 0; reads < max_reads;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n > 0) {
        deliver(std::string_view(buf, static_cast<std::size_t>(n)), is_stderr);
        ++reads;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) fd.reset();
      return;
    }
  }

  void deliver(std::string_view chunk, bool is_stderr) {
    if (is_stderr) {
      if (opts_.capture_stderr) result_.err.append(chunk);
      if (opts_.on_stderr_line) err_lines_.feed(chunk, opts_.on_stderr_line);
    } else {
      if (opts_.capture_stdout) result_.out.append(chunk);
      if (opts_.on_stdout) opts_.on_stdout(chunk);
    }
  }

  const RunOptions& opts_;
  UniqueFd in_, out_, err_;
  RunResult& result_;
  LineSplitter err_lines_;
  std::size_t written_ = 0;
};

}  // namespace

std::string RunResult::status_text() const {
  if (cancelled) return "cancelled";
  if (timed_out) return "timed out";
  if (signal) return fmt::format("killed by signal {} ({})", *signal, signal_name(*signal));
  if (exit_code) return fmt::format("exit status {}", *exit_code);
  if (wait_error) return "exit status unknown";
  return "not started";
}

std::string signal_name(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    return sig == SIGRTMIN ? "SIGRTMIN" : fmt::format("SIGRTMIN+{}", sig - SIGRTMIN);
  }
  if (const char* abbrev = sigabbrev_np(sig)) return std::string("SIG") + abbrev;
  return "unknown signal";
}

// Writing to a child that already exited must give EPIPE, not end this
// process. A handler someone else installed is left alone.
void ignore_broken_pipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction ign {};
      ign.sa_handler = SIG_IGN;
      sigemptyset(&ign.sa_mask);
      sigaction(SIGPIPE, &ign, nullptr);
    }
  });
}

std::optional<std::string> find_program(std::string_view program) {
  return find_on_path(program, std::getenv("PATH"));
}

Result<RunResult> run(const RunOptions& opts) {
  ignore_broken_pipe();
  RunResult result;
  StopWatch watch(opts);
  if (watch.cancelled()) {
    result.cancelled = true;
    return result;
  }

  const std::string program = opts.argv.empty() ? std::string() : opts.argv[0];
  UniqueFd in_read, in_write, out_read, out_write, err_read, err_write;
  Status piped = make_pipe(out_read, out_write);
  if (piped) piped = make_pipe(err_read, err_write);
  if (piped && opts.stdin_data) piped = make_pipe(in_read, in_write);
  if (!piped) return piped.error().wrap(fmt::format("failed to start {}", program));

  SpawnRequest req{.argv = opts.argv, .env = opts.env, .cwd = opts.cwd, .priority = opts.priority};
  req.in = opts.stdin_data ? StreamTarget::pipe(in_read) : StreamTarget::dev_null();
  req.out = StreamTarget::pipe(out_write);
  req.err = StreamTarget::pipe(err_write);
  Result<pid_t> pid = spawn_child(std::move(req));
  if (!pid) return pid.error();
  WaitedChildren::get().add(*pid);
  ChildGuard child(*pid);
  // The child's ends must close here, or our reads would never see EOF.
  in_read.reset();
  out_write.reset();
  err_write.reset();

  Pump pump(opts, std::move(in_write), std::move(out_read), std::move(err_read), result);
  auto kill_if_due = [&] {
    if (result.cancelled || result.timed_out) return true;
    if (watch.interrupt_due()) ::kill(child.pid(), SIGINT);
    if (watch.cancelled()) {
      result.cancelled = true;
    } else if (watch.timed_out()) {
      result.timed_out = true;
    } else {
      return false;
    }
    kill_group(child.pid());
    return true;
  };

  while (pump.open()) {
    if (kill_if_due()) {
      pump.drain_ready();
      break;
    }
    pump.step(watch.wait_ms());
  }
  pump.finish();

  // The streams may close before the child ends; keep watching while it runs.
  std::optional<int> status;
  if (!watch.watching()) {
    status = child.reap();
  } else {
    while (!child.try_reap(status)) {
      if (kill_if_due()) {
        status = child.reap();
        break;
      }
      // Short naps: the child usually ends right after closing its streams,
      // and sleeping until the deadline would hold every caller that long.
      ::poll(nullptr, 0, std::clamp(watch.wait_ms(), 1, 5));
    }
  }
  record_wait_status(status, result);
  return result;
}

bool waited_children_ended() { return WaitedChildren::get().ended(); }

Status spawn_detached(const std::vector<std::string>& argv) {
  SpawnRequest req{.argv = argv, .new_session = true};
  req.in = req.out = req.err = StreamTarget::dev_null();
  Result<pid_t> pid = spawn_child(std::move(req));
  if (!pid) return pid.error();
  try {
    std::thread([p = *pid] { wait_blocking(p); }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the child stays a zombie until we exit; it still runs.
  }
  return ok_status();
}

// ---------------------------------------------------------------------------

struct Subprocess::Impl {
  std::string program;
  pid_t pid = -1;
  UniqueFd in, out, err;
  std::string pending;  // stdout bytes read but not yet handed out
  bool out_eof = false;

  std::thread err_reader;
  std::atomic<bool> child_gone{false};

  std::mutex mu;  // guards the reaping, so kill() never hits a reused pid
  bool reaped = false;
  // Readable once the child has ended; opened by the first wait_for.
  UniqueFd pidfd;
  RunResult result;

  Status fill() {
    if (!out.valid()) return Error(fmt::format("read from {}", program), Error("stdout is closed"));
    char buf[kReadChunk];
    for (;;) {
      ssize_t n = ::read(out.get(), buf, sizeof buf);
      if (n > 0) {
        pending.append(buf, static_cast<std::size_t>(n));
        return ok_status();
      }
      if (n == 0) {
        out_eof = true;
        return ok_status();
      }
      if (errno != EINTR) return Error::from_errno(fmt::format("read from {}", program), errno);
    }
  }

  // Records how the child ended; called under `mu` once it has been reaped.
  void reaped_with(std::optional<int> wait_status) {
    record_wait_status(wait_status, result);
    reaped = true;
  }

  // After the child is gone the stderr reader stops at the next quiet spell,
  // even when a grandchild still holds the pipe.
  void join_stderr_reader() {
    child_gone = true;
    if (err_reader.joinable()) err_reader.join();
  }

  void read_stderr(LineSink sink) {
    LineSplitter lines(kStderrLines);
    char buf[kReadChunk];
    for (;;) {
      pollfd p{err.get(), POLLIN, 0};
      int rc = ::poll(&p, 1, 50);
      if (rc < 0 && errno == EINTR) continue;
      // Once the child is gone, a grandchild still holding stderr must not
      // keep the owner waiting for this thread.
      if (rc == 0 && child_gone.load()) break;
      if (rc <= 0) {
        if (rc < 0) break;
        continue;
      }
      ssize_t n = ::read(err.get(), buf, sizeof buf);
      if (n > 0) {
        lines.feed(std::string_view(buf, static_cast<std::size_t>(n)), sink);
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    lines.finish(sink);
  }
};

Result<Subprocess> Subprocess::start(Options opts) {
  ignore_broken_pipe();
  const std::string program = opts.argv.empty() ? std::string() : opts.argv[0];
  if (opts.fd3_input && opts.fd3_input->size() > kMaxDescriptor3Bytes)
    return Error(fmt::format("failed to start {}", program),
                 Error("input for descriptor 3 is too large"));
  UniqueFd in_read, in_write, out_read, out_write, err_read, err_write, fd3_read, fd3_write;
  Status piped = ok_status();
  if (opts.pipe_stdin) piped = make_pipe(in_read, in_write);
  if (piped && opts.fd3_input) piped = make_pipe(fd3_read, fd3_write);
  if (piped && opts.pipe_stdout) piped = make_pipe(out_read, out_write);
  const bool pipe_stderr = opts.on_stderr_line || opts.pipe_stderr;
  if (piped && pipe_stderr) piped = make_pipe(err_read, err_write);
  if (!piped) return piped.error().wrap(fmt::format("failed to start {}", program));

  // A child that is not spoken to must not read from our terminal.
  SpawnRequest req{.argv = std::move(opts.argv), .env = std::move(opts.env), .priority = opts.priority};
  req.in = opts.pipe_stdin ? StreamTarget::pipe(in_read) : StreamTarget::dev_null();
  if (!opts.pipe_stdin && opts.stdin_fd >= 0) req.in = {StreamTarget::kPipe, opts.stdin_fd};
  if (opts.pipe_stdout) req.out = StreamTarget::pipe(out_write);
  if (pipe_stderr) req.err = StreamTarget::pipe(err_write);
  if (opts.fd3_input) req.fd3 = StreamTarget::pipe(fd3_read);
  Result<pid_t> pid = spawn_child(std::move(req));
  if (!pid) return pid.error();
  WaitedChildren::get().add(*pid);
  if (opts.fd3_input) {
    // Fits the pipe's buffer (checked above), so this never waits; a child
    // that died at once leaves EPIPE, which it will report itself.
    fd3_read.reset();
    std::string_view rest = *opts.fd3_input;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd3_write.get(), rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    fd3_write.reset();
  }

  auto* impl = new Impl;
  impl->program = program;
  impl->pid = *pid;
  impl->in = std::move(in_write);
  impl->out = std::move(out_read);
  impl->err = std::move(err_read);
  Subprocess sub(impl);  // from here the destructor kills and reaps
  in_read.reset();
  out_write.reset();
  err_write.reset();
  if (opts.on_stderr_line) {
    try {
      impl->err_reader =
          std::thread([impl, sink = std::move(opts.on_stderr_line)] { impl->read_stderr(sink); });
    } catch (const std::system_error& e) {
      return Error(fmt::format("failed to start {}", program), Error(e.what()));
    }
  }
  return sub;
}

Subprocess::Subprocess(Impl* impl) : impl_(impl) {}

Subprocess::Subprocess(Subprocess&& o) noexcept : impl_(std::exchange(o.impl_, nullptr)) {}

Subprocess& Subprocess::operator=(Subprocess&& o) noexcept {
  if (this != &o) {
    Subprocess old(std::exchange(impl_, std::exchange(o.impl_, nullptr)));
  }
  return *this;
}

Subprocess::~Subprocess() {
  if (!impl_) return;
  kill();
  wait();
  delete impl_;
}

pid_t Subprocess::pid() const {
  return impl_ ? impl_->pid : -1;
}

Status Subprocess::write(std::string_view bytes) {
  if (!impl_->in.valid()) {
    return Error(fmt::format("write to {}", impl_->program), Error("stdin is closed"));
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(impl_->in.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return Error::from_errno(fmt::format("write to {}", impl_->program), errno);
    }
  }
  return ok_status();
}

void Subprocess::close_stdin() {
  impl_->in.reset();
}

Result<std::string> Subprocess::read_exact(std::size_t n) {
  while (impl_->pending.size() < n && !impl_->out_eof) TV_TRY(impl_->fill());
  if (impl_->pending.size() < n) {
    return Error(fmt::format("read from {}", impl_->program),
                 Error(fmt::format("output ended after {} of {} bytes", impl_->pending.size(), n)));
  }
  std::string bytes = impl_->pending.substr(0, n);
  impl_->pending.erase(0, n);
  return bytes;
}

std::optional<std::string> Subprocess::read_line() {
  std::size_t scanned = 0;
  for (;;) {
    std::size_t nl = impl_->pending.find('\n', scanned);
    if (nl != std::string::npos) {
      std::string line = impl_->pending.substr(0, nl);
      impl_->pending.erase(0, nl + 1);
      return line;
    }
    scanned = impl_->pending.size();
    if (impl_->out_eof || !impl_->fill()) break;
  }
  // A last line without its newline still counts.
  if (impl_->pending.empty()) return std::nullopt;
  return std::exchange(impl_->pending, std::string());
}

Result<std::string> Subprocess::read_some(std::size_t max) {
  while (impl_->pending.empty() && !impl_->out_eof) TV_TRY(impl_->fill());
  std::size_t n = std::min(max, impl_->pending.size());
  std::string bytes = impl_->pending.substr(0, n);
  impl_->pending.erase(0, n);
  return bytes;
}

void Subprocess::kill() {
  std::lock_guard lk(impl_->mu);
  if (!impl_->reaped) kill_group(impl_->pid);
}

RunResult Subprocess::wait() {
  // A child that reads its input to the end would otherwise never exit.
  impl_->in.reset();
  // Wait without reaping, so that kill() from another thread meanwhile still
  // addresses our child and not a process that reused its id.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  std::lock_guard lk(impl_->mu);
  if (!impl_->reaped) {
    WaitedChildren::get().forget(impl_->pid);
    impl_->reaped_with(wait_blocking(impl_->pid));
  }
  impl_->join_stderr_reader();
  return impl_->result;
}

Result<std::optional<RunResult>> Subprocess::try_wait() {
  std::lock_guard lk(impl_->mu);
  if (!impl_->reaped) {
    int status = 0;
    const pid_t done = WaitedChildren::get().try_reap(impl_->pid, status);
    if (done < 0) {
      const int err = errno;
      // Reaped by the system (SIGCHLD ignored): the id is free for reuse, so
      // kill() must not signal it any more.
      if (err == ECHILD) {
        impl_->reaped = true;
        impl_->result.wait_error = err;
      }
      return Error::from_errno(fmt::format("wait for {}", impl_->program), err);
    }
    if (done == 0) return std::optional<RunResult>();
    impl_->reaped_with(status);
  }
  impl_->join_stderr_reader();
  return std::optional<RunResult>(impl_->result);
}

Result<std::optional<RunResult>> Subprocess::wait_for(int limit_ms) {
  auto ended = try_wait();
  if (!ended.ok() || ended->has_value()) return ended;
  int fd = -1;
  {
    std::lock_guard lk(impl_->mu);
    // Not reaped yet, so the id still names our child (a zombie at worst).
    if (!impl_->pidfd.valid() && !impl_->reaped)
      impl_->pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, impl_->pid, 0)));
    fd = impl_->pidfd.get();
  }
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, limit_ms) < 0 && errno == EINTR) {
    }
  } else {
    // No pidfd from this kernel: the end is seen at the next look.
    ::poll(nullptr, 0, limit_ms);
  }
  return try_wait();
}

UniqueFd Subprocess::take_stdin() {
  return std::move(impl_->in);
}

UniqueFd Subprocess::take_stdout() {
  return std::move(impl_->out);
}

UniqueFd Subprocess::take_stderr() {
  // The callback's reader thread owns the pipe it reads.
  if (impl_->err_reader.joinable()) return UniqueFd();
  return std::move(impl_->err);
}

}  // namespace base

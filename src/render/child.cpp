/*
 * Starts a program with posix_spawnp, hands its pipe ends to the caller as owned descriptors, and
 * later collects how it ended. Child::spawn builds the pipes and passes the ends the caller keeps
 * to the new Child. From then on the pid and the cached status decide everything: try_wait() and
 * wait() fill the status once, and kill() and the destructor act only while it is empty. Calling
 * ignore_broken_pipe() before writing lets write_all report EPIPE as a value.
 */
#include "render/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "render/os_error.h"

extern char** environ;

namespace tv::render {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<int> UniqueFd::write_all(std::string_view bytes) const {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A pipe may take only part of the data: if 4 of 10 bytes go out, the next turn offers the
    // other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

int UniqueFd::read_exact(char* out, std::size_t n) const {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, out + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // -1 can't be mistaken for a failed read, since errno values are positive.
    if (r == 0) return -1;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

std::string ExitStatus::text() const {
  if (code) return fmt::format("exit status: {}", *code);
  if (signal) {
    // Gives "KILL" for 9, without the prefix, and null for a number it has no name for; then only
    // the number is shown.
    const char* abbrev = sigabbrev_np(*signal);
    std::string name = abbrev ? std::string("SIG") + abbrev : std::string();
    std::string out = name.empty() ? fmt::format("signal: {}", *signal)
                                   : fmt::format("signal: {} ({})", *signal, name);
    if (core_dumped) out += " (core dumped)";
    return out;
  }
  return "exit status: unknown";
}

// A status that is neither an exit nor a death by signal leaves both fields empty, which text()
// shows as unknown.
ExitStatus ExitStatus::from_wait_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
    s.core_dumped = WCOREDUMP(status);
  }
  return s;
}

namespace {

struct PipePair {
  int read = -1;
  int write = -1;
};

int make_pipe(PipePair& p) {
  int fds[2];
  // Close-on-exec keeps these ends out of other children, where a stray write end would hold the
  // stream open. The copies dup2 makes on 0, 1 and 2 don't carry the flag, so the child keeps
  // those.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  p.read = fds[0];
  p.write = fds[1];
  return 0;
}

// Resetting to -1 makes a second call harmless, so close_all can run after some ends are already
// closed.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

base::Result<Child> Child::spawn(const std::vector<std::string>& argv, Stdio stdio) {
  if (argv.empty()) return base::Error(os_error_text(EINVAL));
  PipePair in, out, err;
  auto close_all = [&] {
    for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write})
      close_fd(*fd);
  };
  for (auto [wanted, pair] : {std::pair{stdio.pipe_in, &in}, std::pair{stdio.pipe_out, &out},
                              std::pair{stdio.pipe_err, &err}}) {
    if (!wanted) continue;
    if (int e = make_pipe(*pair)) {
      close_all();
      return base::Error(os_error_text(e));
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdio.pipe_in)
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdio.pipe_out) posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  if (stdio.pipe_err) posix_spawn_file_actions_adddup2(&actions, err.write, 2);

  // The child starts with default signal handling even though this process
  // ignores SIGPIPE.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from argv, which outlives the call; the list must end in null.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // Returns the error number itself, so errno isn't consulted.
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child has its own copies now. If the parent kept out.write or err.write open, its reads
  // would never reach end of stream.
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  if (rc != 0) {
    close_all();
    return base::Error(os_error_text(rc));
  }
  Child c;
  c.pid_ = pid;
  c.in_ = UniqueFd(in.write);
  c.out_ = UniqueFd(out.read);
  c.err_ = UniqueFd(err.read);
  return c;
}

Child::Child(Child&& o) noexcept
    : pid_(o.pid_),
      status_(o.status_),
      in_(std::move(o.in_)),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)) {
  // Leaves the source with nothing to kill or reap when it is destroyed.
  o.pid_ = -1;
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // Ends and reaps a child still running here, and closes its pipes, before the new one moves
    // in.
    this->~Child();
    new (this) Child(std::move(o));
  }
  return *this;
}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    kill();
    (void)wait();
  }
}

base::Result<std::optional<ExitStatus>> Child::try_wait() {
  if (status_) return std::optional<ExitStatus>(status_);
  int st = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &st, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return base::Error(os_error_text(errno));
  // With WNOHANG, 0 means the child is still running, so nothing is cached.
  if (r == 0) return std::optional<ExitStatus>();
  status_ = ExitStatus::from_wait_status(st);
  return std::optional<ExitStatus>(status_);
}

base::Result<ExitStatus> Child::wait() {
  // A child can be reaped only once, so later calls answer from the cached status.
  if (status_) return *status_;
  int st = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &st, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return base::Error(os_error_text(errno));
  status_ = ExitStatus::from_wait_status(st);
  return *status_;
}

void Child::kill() {
  // Once reaped, the pid may belong to another process, hence the status test.
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

std::string command_text(const std::vector<std::string>& argv) {
  std::string out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) out += ' ';
    out += '"';
    for (char c : argv[i]) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += c;
      }
    }
    out += '"';
  }
  return out;
}

void ignore_broken_pipe() {
  static std::once_flag once;
  // An ignored signal stays ignored across exec, which is why spawn resets SIGPIPE for the child.
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace tv::render

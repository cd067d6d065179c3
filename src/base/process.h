#pragma once
// The one place child processes are started. Explicit argv, never a shell.
// stdin comes from a buffer or /dev/null; stdout and stderr are captured as
// bytes and drained to EOF together (no deadlock whatever the child writes).
// Children that are waited on (run, Subprocess) end with the program: when it
// exits, each one's process group is killed. Detached children outlive it.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/unique_fd.h"
#include "base/work_priority.h"

namespace base {

struct RunOptions {
  std::vector<std::string> argv;  // argv[0] is the program (looked up on PATH when it has no '/')
  // Bytes fed to stdin, then closed. Without it stdin is /dev/null.
  std::optional<std::string> stdin_data;
  // Set from any thread to kill the child (SIGKILL to its process group).
  const std::atomic<bool>* cancel = nullptr;
  // Set from any thread to send the child one SIGINT (it may stop cleanly and
  // still report its own exit status). Sent by the runner, which alone reaps
  // the child, so the signal can never reach a reused process id.
  const std::atomic<bool>* interrupt = nullptr;
  // Kill the child when it runs longer than this.
  std::optional<std::chrono::milliseconds> timeout;
  // Extra or replaced environment variables; nullopt value removes one.
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::string> cwd;
  // Called on the runner's thread for each complete stderr line (bytes, no
  // trailing newline; "\r" also ends a line, as progress output uses it).
  std::function<void(std::string_view line)> on_stderr_line;
  // Called for each chunk of stdout as it arrives.
  std::function<void(std::string_view chunk)> on_stdout;
  // Keep stdout / stderr in the result (on by default).
  bool capture_stdout = true;
  bool capture_stderr = true;
  // The child and all it starts run at most at this priority (the caller's
  // own thread is left as it is).
  WorkPriority priority = WorkPriority::normal;
};

struct RunResult {
  std::optional<int> exit_code;  // set when the child exited
  std::optional<int> signal;     // set when a signal ended it
  bool core_dumped = false;      // the signal left a core file
  // The errno when the system could not say how the child ended (ECHILD:
  // SIGCHLD is ignored, so the system reaped it); 0 otherwise.
  int wait_error = 0;
  bool cancelled = false;        // the cancel flag killed it
  bool timed_out = false;        // the timeout killed it
  std::string out;
  std::string err;

  bool success() const { return exit_code && *exit_code == 0; }
  // "exit status 1", "killed by signal 9 (SIGKILL)", "cancelled", "timed out",
  // "exit status unknown".
  std::string status_text() const;
};

// Runs a child to its end. The error case is only for a child that could not
// be started: "failed to start {program}" with the OS error as cause
// ("No such file or directory" for a missing program).
Result<RunResult> run(const RunOptions& opts);

// Starts a child that is not waited for (file managers, browsers). Its output
// goes to /dev/null; it is reaped in the background.
Status spawn_detached(const std::vector<std::string>& argv);

// True once the program's exit has killed the children still waited on: a
// child that failed from then on says nothing about what it was given.
bool waited_children_ended();

// A long-lived child spoken to over pipes (request/reply protocols).
class Subprocess {
 public:
  struct Options {
    std::vector<std::string> argv{};
    std::map<std::string, std::optional<std::string>> env{};
    bool pipe_stdin = true;   // else /dev/null, or `stdin_fd`
    // With pipe_stdin off: a descriptor the child reads as its stdin (another
    // child's stdout end, for a pipeline). Borrowed: the caller still owns it.
    int stdin_fd = -1;
    bool pipe_stdout = true;  // else inherited
    // stderr: each line to this callback on a reader thread; else a pipe
    // for take_stderr() when `pipe_stderr` is set; else inherited.
    std::function<void(std::string_view line)> on_stderr_line{};
    bool pipe_stderr = false;
    // Bytes the child reads on descriptor 3, written whole into a pipe that
    // is then closed: for what must not show in the process list (a URL
    // with its signature, a token). At most kMaxDescriptor3Bytes, so that the
    // write never waits for the child.
    std::optional<std::string> fd3_input{};
    // As RunOptions::priority.
    WorkPriority priority = WorkPriority::normal;
  };
  static constexpr std::size_t kMaxDescriptor3Bytes = 60 * 1024;

  static Result<Subprocess> start(Options opts);

  Subprocess(Subprocess&&) noexcept;
  Subprocess& operator=(Subprocess&&) noexcept;
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;
  ~Subprocess();  // kills and reaps a child still running

  pid_t pid() const;
  // The bare pipe ends, for callers that drive them from threads of their own
  // (frame protocols, progress readers). Take an end before reading or
  // writing through this object; once taken, those calls fail as closed. An
  // end that was not piped (or was taken already) comes back invalid.
  UniqueFd take_stdin();
  UniqueFd take_stdout();
  UniqueFd take_stderr();
  // Writes all bytes to the child's stdin.
  Status write(std::string_view bytes);
  void close_stdin();
  // Reads exactly n bytes from stdout (error at EOF before n).
  Result<std::string> read_exact(std::size_t n);
  // Reads up to and excluding the next '\n' (nothing at EOF).
  std::optional<std::string> read_line();
  // Reads whatever is available, blocking for at least one byte ("" at EOF).
  Result<std::string> read_some(std::size_t max = 65536);
  // SIGKILL to the child's process group; nothing once it has been reaped.
  void kill();
  // Waits for the child to end (pipes are not drained).
  RunResult wait();
  // Does not block: nothing while the child runs, how it ended once it has.
  // The error (with its errno) only when the system cannot say, as when
  // SIGCHLD is ignored and the child was reaped elsewhere.
  Result<std::optional<RunResult>> try_wait();
  // As try_wait, after waiting up to `limit_ms` (real time) for the child to
  // end. The end wakes the waiter at once, so a caller that must also look
  // at something else now and then (a cancel flag) loses no time to the end
  // falling between two looks.
  Result<std::optional<RunResult>> wait_for(int limit_ms);

 private:
  struct Impl;
  explicit Subprocess(Impl* impl);
  Impl* impl_;
};

// Where `program` would be run from: itself when it has a '/', else the first
// executable match on PATH.
std::optional<std::string> find_program(std::string_view program);

// Text for a signal number: "SIGKILL".
std::string signal_name(int sig);

// Ignores SIGPIPE for the whole process (once; a handler someone else set is
// kept), so a write to a child that has gone fails with EPIPE instead of
// ending the program. Every runner here calls it before starting a child.
void ignore_broken_pipe();

}  // namespace base

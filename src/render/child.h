#pragma once
// Child processes of the render with raw pipe ends. The render needs more than
// the foundation's runner gives: a non-blocking exit poll (the cancel flag is
// checked every 120 ms), the errno of a failed start for its messages, and the
// bare descriptors of the frame protocol, which several threads read and write.
// Nothing goes through a shell: argv is passed as it stands.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv::render {

// An owned file descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();

  // Writes every byte; the errno of the failed write otherwise.
  std::optional<int> write_all(std::string_view bytes) const;
  // Fills `n` bytes at `out`. 0 when done, -1 for an early end of stream,
  // else the errno of the failed read.
  int read_exact(char* out, std::size_t n) const;

 private:
  int fd_ = -1;
};

// How a child ended.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  bool core_dumped = false;

  bool success() const { return code && *code == 0; }
  // "exit status: 1", or "signal: 9 (SIGKILL)" (+ " (core dumped)").
  std::string text() const;
  static ExitStatus from_wait_status(int status);
};

class Child {
 public:
  struct Stdio {
    bool pipe_in = false;   // else /dev/null
    bool pipe_out = false;  // else inherited
    bool pipe_err = true;   // else inherited
  };

  // Starts argv[0] (looked up on PATH when it holds no '/'). The error is the
  // bare system error ("No such file or directory (os error 2)"); callers put
  // their own context in front.
  static base::Result<Child> spawn(const std::vector<std::string>& argv, Stdio stdio);

  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kills and reaps a child that was never waited for, so no zombie is left.
  ~Child();

  pid_t pid() const { return pid_; }
  UniqueFd take_stdin() { return std::move(in_); }
  UniqueFd take_stdout() { return std::move(out_); }
  UniqueFd take_stderr() { return std::move(err_); }

  // Nothing while the child runs; its status once it has ended. Error: errno.
  base::Result<std::optional<ExitStatus>> try_wait();
  // Blocks until the child ends (retries when interrupted). Error: errno.
  base::Result<ExitStatus> wait();
  // SIGKILL; harmless when the child has already ended.
  void kill();

 private:
  Child() = default;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  UniqueFd in_, out_, err_;
};

// The command line as the logs show it: each part in double quotes with
// backslash escapes, separated by blanks.
std::string command_text(const std::vector<std::string>& argv);

// Ignores SIGPIPE for the whole process (once), so a write to a child that has
// gone fails with EPIPE instead of ending the program.
void ignore_broken_pipe();

}  // namespace tv::render

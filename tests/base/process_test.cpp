#include "base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "base/channel.h"
#include "support/testsupport.h"

namespace base {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

RunOptions shell(const std::string& script) {
  RunOptions opts;
  opts.argv = {"/bin/sh", "-c", script};
  return opts;
}

Subprocess::Options child(std::vector<std::string> argv) {
  Subprocess::Options opts;
  opts.argv = std::move(argv);
  return opts;
}

RunResult run_ok(const RunOptions& opts) {
  auto r = run(opts);
  EXPECT_TRUE(r.ok()) << r.error().chain();
  return r ? *r : RunResult{};
}

// Every byte value, NULs included, repeated to 1 MiB.
std::string binary_mebibyte() {
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
  return bytes;
}

TEST(Run, DrainsLargeOutputOnBothStreamsInAnyOrder) {
  // A runner that reads one stream to its end before the other blocks for
  // ever on a child that fills the other pipe first.
  for (const char* script : {"head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero",
                             "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"}) {
    SCOPED_TRACE(script);
    RunResult r = run_ok(shell(script));
    EXPECT_TRUE(r.success()) << r.status_text();
    EXPECT_EQ(r.out, std::string(1 << 20, '\0'));
    EXPECT_EQ(r.err, std::string(1 << 20, '\0'));
  }
}

TEST(Run, StdinRoundTripsBinaryBytes) {
  RunOptions opts;
  opts.argv = {"cat"};
  opts.stdin_data = binary_mebibyte();
  RunResult r = run_ok(opts);
  EXPECT_TRUE(r.success()) << r.status_text();
  EXPECT_TRUE(r.out == *opts.stdin_data) << "got " << r.out.size() << " bytes";
}

TEST(Run, ChildWritingBeforeReadingStdinDoesNotDeadlock) {
  RunOptions opts = shell("head -c 1048576 /dev/zero; cat");
  opts.stdin_data = binary_mebibyte();
  RunResult r = run_ok(opts);
  EXPECT_TRUE(r.success()) << r.status_text();
  ASSERT_EQ(r.out.size(), 2u << 20);
  EXPECT_EQ(r.out.substr(0, 1 << 20), std::string(1 << 20, '\0'));
  EXPECT_TRUE(r.out.substr(1 << 20) == *opts.stdin_data);
}

TEST(Run, ChildIgnoringStdinIsNotAnError) {
  RunOptions opts = shell("echo done");
  opts.stdin_data = std::string(4 << 20, 'x');  // far more than a pipe holds
  RunResult r = run_ok(opts);
  EXPECT_TRUE(r.success()) << r.status_text();
  EXPECT_EQ(r.out, "done\n");
}

TEST(Run, StdinIsDevNullWithoutData) {
  RunResult r = run_ok(shell("cat; echo end"));
  EXPECT_EQ(r.out, "end\n");
}

TEST(Run, ReportsHowTheChildEnded) {
  struct Case {
    const char* script;
    std::optional<int> exit_code;
    std::optional<int> signal;
    const char* text;
  };
  const Case cases[] = {
      {"exit 0", 0, std::nullopt, "exit status 0"},
      {"exit 3", 3, std::nullopt, "exit status 3"},
      {"kill -KILL $$", std::nullopt, SIGKILL, "killed by signal 9 (SIGKILL)"},
      {"kill -TERM $$", std::nullopt, SIGTERM, "killed by signal 15 (SIGTERM)"},
      // SIGPIPE is ignored in this process, but not in its children.
      {"yes | head -c 1; kill -PIPE $$", std::nullopt, SIGPIPE, "killed by signal 13 (SIGPIPE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    RunResult r = run_ok(shell(c.script));
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.status_text(), c.text);
    EXPECT_EQ(r.success(), c.exit_code == 0);
  }
}

TEST(Run, MissingProgramIsAStartError) {
  for (const char* program : {"tv-no-such-program", "/nonexistent/tv-no-such-program"}) {
    SCOPED_TRACE(program);
    RunOptions opts;
    opts.argv = {program, "--version"};
    auto r = run(opts);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), std::string("failed to start ") + program);
    ASSERT_EQ(r.error().causes().size(), 1u);
    EXPECT_EQ(r.error().causes()[0], "No such file or directory");
  }
}

TEST(Run, EmptyArgvIsAStartError) {
  auto r = run(RunOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "failed to start");
}

TEST(Run, MissingWorkingFolderIsAStartError) {
  RunOptions opts = shell("pwd");
  opts.cwd = "/nonexistent/tv-folder";
  auto r = run(opts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(),
            "failed to start /bin/sh: working folder /nonexistent/tv-folder: No such file or "
            "directory");
}

TEST(Run, CancelKillsTheChildAndItsChildrenQuickly) {
  std::atomic<bool> cancel{false};
  Channel<bool> started;
  // The sleep is a grandchild holding stdout: the run only ends when the
  // whole process group dies.
  RunOptions opts = shell("echo ready; sleep 10; echo late");
  opts.cancel = &cancel;
  opts.on_stdout = [&](std::string_view) { started.send(true); };

  steady_clock::time_point cancelled_at;
  std::thread canceller([&] {
    started.recv();
    cancelled_at = steady_clock::now();
    cancel = true;
  });
  RunResult r = run_ok(opts);
  auto returned_at = steady_clock::now();
  started.close();  // lets the canceller go should the child never start
  canceller.join();

  EXPECT_LT(returned_at - cancelled_at, milliseconds(200));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.status_text(), "cancelled");
  EXPECT_EQ(r.out, "ready\n");
  EXPECT_FALSE(r.success());
}

TEST(Run, CancelSetBeforeStartRunsNothing) {
  std::atomic<bool> cancel{true};
  testsupport::TempDir dir;
  RunOptions opts = shell("touch ran");
  opts.cwd = dir.path().string();
  opts.cancel = &cancel;
  RunResult r = run_ok(opts);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ran"));
}

TEST(Run, TimeoutKillsTheChild) {
  RunOptions opts = shell("sleep 10; echo late");
  opts.timeout = milliseconds(100);
  auto begin = steady_clock::now();
  RunResult r = run_ok(opts);
  EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status_text(), "timed out");
  EXPECT_EQ(r.out, "");
}

TEST(Run, TimeoutAppliesAfterTheStreamsClose) {
  // The child closes its output and keeps running: the runner is then
  // waiting for the exit, not the pipes, and must still stop it.
  RunOptions opts = shell("exec >&- 2>&-; sleep 10");
  opts.timeout = milliseconds(100);
  RunResult r = run_ok(opts);
  EXPECT_TRUE(r.timed_out);
}

TEST(Run, ChildEndingSoonAfterItsStreamsReturnsWithoutWaitingForTheTimeout) {
  // A long timeout is a bound, not a wait: the runner must notice the exit.
  RunOptions opts = shell("exec >&- 2>&-; sleep 0.2");
  opts.timeout = std::chrono::seconds(60);
  auto begin = steady_clock::now();
  RunResult r = run_ok(opts);
  EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds(10));
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Run, StderrLinesSplitOnNewlineAndCarriageReturn) {
  std::vector<std::string> lines;
  RunOptions opts = shell(R"(printf 'frame=1\rframe=2\rdone\r\nbad \377 byte\n\nlast' >&2)");
  opts.on_stderr_line = [&](std::string_view l) { lines.emplace_back(l); };
  RunResult r = run_ok(opts);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"frame=1", "frame=2", "done", "bad \xff byte", "", "last"}));
  EXPECT_EQ(r.err, "frame=1\rframe=2\rdone\r\nbad \xff byte\n\nlast");
}

TEST(Run, StdoutChunksReachTheCallbackEvenWithoutCapture) {
  std::string streamed;
  RunOptions opts = shell("head -c 300000 /dev/zero; echo tail >&2");
  opts.on_stdout = [&](std::string_view chunk) { streamed.append(chunk); };
  opts.capture_stdout = false;
  opts.capture_stderr = false;
  RunResult r = run_ok(opts);
  EXPECT_EQ(streamed, std::string(300000, '\0'));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(Run, EnvironmentOverridesAndRemovals) {
  setenv("TV_PROCESS_TEST_KEEP", "kept", 1);
  setenv("TV_PROCESS_TEST_DROP", "dropped", 1);
  RunOptions opts =
      shell(R"(printf '%s|%s|%s|%s' "$TV_PROCESS_TEST_KEEP" "${TV_PROCESS_TEST_DROP-unset}" )"
            R"("$TV_PROCESS_TEST_NEW" "$TV_PROCESS_TEST_SPACE")");
  opts.env = {{"TV_PROCESS_TEST_DROP", std::nullopt},
              {"TV_PROCESS_TEST_NEW", "new"},
              {"TV_PROCESS_TEST_SPACE", "a b=c"}};
  RunResult r = run_ok(opts);
  EXPECT_EQ(r.out, "kept|unset|new|a b=c");
  unsetenv("TV_PROCESS_TEST_KEEP");
  unsetenv("TV_PROCESS_TEST_DROP");
}

TEST(Run, ProgramIsFoundOnTheChildsPath) {
  testsupport::TempDir dir;
  testsupport::write_text(dir.path() / "tv-only-here", "#!/bin/sh\necho found\n");
  chmod((dir.path() / "tv-only-here").c_str(), 0755);
  RunOptions opts;
  opts.argv = {"tv-only-here"};
  opts.env = {{"PATH", dir.path().string() + ":/usr/bin:/bin"}};
  RunResult r = run_ok(opts);
  EXPECT_EQ(r.out, "found\n");
}

TEST(Run, WorkingFolder) {
  testsupport::TempDir dir;
  RunOptions opts;
  opts.argv = {"pwd", "-P"};
  opts.cwd = dir.path().string();
  RunResult r = run_ok(opts);
  EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(Run, ChildGetsNoOtherDescriptors) {
  // A descriptor opened without O_CLOEXEC would keep another child's pipe
  // open; the child must see only its three standard streams.
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  RunOptions opts;
  opts.argv = {"ls", "/proc/self/fd"};
  RunResult r = run_ok(opts);
  ::close(leaked);
  // ls itself holds one descriptor open on the folder it lists.
  std::size_t entries = std::count(r.out.begin(), r.out.end(), '\n');
  EXPECT_EQ(entries, 4u) << r.out;
}

TEST(FindProgram, SearchesPathForExecutableFiles) {
  testsupport::TempDir first, second;
  // Not executable, then a folder of that name: both are passed over.
  testsupport::write_text(first.path() / "tv-tool", "#!/bin/sh\n");
  std::filesystem::create_directory(first.path() / "tv-dir-tool");
  testsupport::write_text(second.path() / "tv-tool", "#!/bin/sh\n");
  chmod((second.path() / "tv-tool").c_str(), 0755);

  std::string old_path = std::getenv("PATH");
  setenv("PATH", (first.path().string() + ":" + second.path().string()).c_str(), 1);
  auto found = find_program("tv-tool");
  auto dir_tool = find_program("tv-dir-tool");
  auto absolute = find_program("/bin/sh");
  setenv("PATH", old_path.c_str(), 1);

  EXPECT_EQ(found, (second.path() / "tv-tool").string());
  EXPECT_EQ(dir_tool, std::nullopt);
  EXPECT_EQ(absolute, "/bin/sh");
  EXPECT_EQ(find_program(""), std::nullopt);
}

TEST(SpawnDetached, ReturnsWhileTheChildRuns) {
  testsupport::TempDir dir;
  auto in = dir.path() / "in";
  auto out = dir.path() / "out";
  ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  // The child blocks until we open the first fifo, so it is still running
  // when spawn_detached has to return.
  Status s = spawn_detached({"/bin/sh", "-c", "read line < \"$0\"; echo \"got $line\" > \"$1\"",
                             in.string(), out.string()});
  ASSERT_TRUE(s.ok()) << s.error().chain();
  { std::ofstream(in) << "hello\n"; }
  std::string reply;
  std::getline(std::ifstream(out), reply);
  EXPECT_EQ(reply, "got hello");
}

// A descriptor that turns readable when the process `pid` has ended.
int watch_process(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool ends_within(int pidfd, int ms) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

// The forked program's last exit handler: starts a child once the ending of
// waited children has run, and exits with how that child ended.
void start_a_child_after_the_ending() {
  if (!waited_children_ended()) ::_exit(2);
  RunOptions opts;
  opts.argv = {"sleep", "30"};
  Result<RunResult> r = run(opts);
  ::_exit(r && r->signal == SIGKILL ? 0 : 1);
}

TEST(ProgramEnd, AChildStartedOnceTheProgramIsEndingGoesAtOnce) {
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // Exit handlers run last registered first: this one after the ending
    // of waited children, which the first run below registers.
    std::atexit(start_a_child_after_the_ending);
    (void)run(shell("true"));
    std::exit(0);
  }
  const int pidfd = watch_process(program);
  ASSERT_GE(pidfd, 0);
  const bool ended = ends_within(pidfd, 20'000);
  close(pidfd);
  if (!ended) ::kill(program, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_TRUE(ended) << "the late child kept the program waiting";
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "the ending was registered before this test's handler";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the late child was not killed";
}

TEST(ProgramEnd, WaitedChildrenEndWithTheProgramDetachedOnesOutliveIt) {
  testsupport::TempDir dir;
  const auto detached_report = dir.path() / "detached";
  ASSERT_EQ(mkfifo(detached_report.c_str(), 0600), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // The program: a child that runs on a thread (as a backend call on the
    // blocking pool), one spoken to over pipes, one detached; then it exits
    // normally with all three still running.
    close(report[0]);
    auto* sub = new Subprocess(*Subprocess::start(child({"sleep", "300"})));
    if (!spawn_detached(
            {"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 300", detached_report.string()}))
      std::exit(1);
    std::atomic<bool> reported{false};
    std::thread([&] {
      RunOptions opts = shell("echo $$; exec sleep 300");
      opts.on_stdout = [&](std::string_view pid) {
        std::string line = std::to_string(sub->pid()) + " " + std::string(pid);
        (void)!::write(report[1], line.data(), line.size());
        reported = true;
      };
      (void)run(opts);
    }).detach();
    while (!reported) std::this_thread::yield();
    std::exit(0);
  }
  close(report[1]);
  char buf[64] = {};
  std::string line;
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) line.append(buf, n);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status));

  pid_t detached_pid = 0;
  std::ifstream(detached_report) >> detached_pid;
  ASSERT_GT(detached_pid, 0);
  const int detached = watch_process(detached_pid);

  pid_t sub_pid = 0, run_pid = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &sub_pid, &run_pid), 2) << line;
  for (pid_t pid : {sub_pid, run_pid}) {
    const int fd = watch_process(pid);
    if (fd < 0) continue;  // already gone and reaped
    EXPECT_TRUE(ends_within(fd, 10'000)) << "child " << pid << " outlived the program";
    close(fd);
  }
  ASSERT_GE(detached, 0);
  EXPECT_FALSE(ends_within(detached, 0));
  ::kill(detached_pid, SIGKILL);
  close(detached);
}

TEST(SpawnDetached, MissingProgram) {
  Status s = spawn_detached({"tv-no-such-program"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), "failed to start tv-no-such-program: No such file or directory");
}

TEST(Subprocess, SpeaksALineAndBinaryProtocol) {
  auto sub = Subprocess::start(child({"cat"}));
  ASSERT_TRUE(sub.ok()) << sub.error().chain();
  ASSERT_TRUE(sub->write("hello\nworld\n").ok());
  EXPECT_EQ(sub->read_line(), "hello");
  auto three = sub->read_exact(3);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(*three, "wor");
  EXPECT_EQ(sub->read_line(), "ld");

  std::string frame("\0\1\2\xff", 4);
  ASSERT_TRUE(sub->write(frame).ok());
  EXPECT_EQ(sub->read_exact(4).value_or(""), frame);

  ASSERT_TRUE(sub->write("partial").ok());
  sub->close_stdin();
  EXPECT_EQ(sub->read_line(), "partial");  // the last line needs no newline
  EXPECT_EQ(sub->read_line(), std::nullopt);
  EXPECT_EQ(sub->read_some().value_or("x"), "");
  EXPECT_EQ(sub->wait().exit_code, 0);
}

TEST(Subprocess, Descriptor3CarriesItsInputBesideStdin) {
  auto opts = child({"/bin/sh", "-c", "cat <&3; echo; cat"});
  opts.fd3_input = "signed-url";
  auto sub = Subprocess::start(std::move(opts));
  ASSERT_TRUE(sub.ok()) << sub.error().chain();
  ASSERT_TRUE(sub->write("body").ok());
  sub->close_stdin();
  EXPECT_EQ(sub->read_line(), "signed-url");
  EXPECT_EQ(sub->read_line(), "body");
  sub->wait();

  auto big = child({"true"});
  big.fd3_input = std::string(Subprocess::kMaxDescriptor3Bytes + 1, 'x');
  EXPECT_FALSE(Subprocess::start(std::move(big)).ok());
}

TEST(Subprocess, ReadsAnotherChildsOutputAsAPipeline) {
  auto first = Subprocess::start(child({"cat"}));
  ASSERT_TRUE(first.ok());
  UniqueFd between = first->take_stdout();
  auto opts = child({"tr", "a-z", "A-Z"});
  opts.pipe_stdin = false;
  opts.stdin_fd = between.get();
  auto second = Subprocess::start(std::move(opts));
  ASSERT_TRUE(second.ok()) << second.error().chain();
  between.reset();  // the second child holds it now: its EOF follows the first's
  ASSERT_TRUE(first->write("piped\n").ok());
  first->close_stdin();
  EXPECT_EQ(second->read_line(), "PIPED");
  EXPECT_EQ(second->read_line(), std::nullopt);
  EXPECT_EQ(second->wait().exit_code, 0);
}

TEST(Subprocess, ReadExactFailsWhenOutputEndsEarly) {
  auto sub = Subprocess::start(child({"printf", "abc"}));
  ASSERT_TRUE(sub.ok());
  auto r = sub->read_exact(10);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(), "read from printf: output ended after 3 of 10 bytes");
}

TEST(Subprocess, StderrLinesGoToTheCallback) {
  Channel<std::string> lines;
  auto opts = child({"/bin/sh", "-c", "printf 'one\\rtwo\\nthree' >&2; exit 4"});
  opts.on_stderr_line = [&](std::string_view l) { lines.send(std::string(l)); };
  auto sub = Subprocess::start(std::move(opts));
  ASSERT_TRUE(sub.ok());
  RunResult r = sub->wait();
  EXPECT_EQ(r.exit_code, 4);
  lines.close();
  std::vector<std::string> got;
  while (auto l = lines.try_recv()) got.push_back(*l);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(Subprocess, KillEndsTheChild) {
  auto sub = Subprocess::start(child({"sleep", "10"}));
  ASSERT_TRUE(sub.ok());
  sub->kill();
  RunResult r = sub->wait();
  EXPECT_EQ(r.signal, SIGKILL);
  sub->kill();  // after reaping: must not signal anything
  EXPECT_EQ(sub->wait().signal, SIGKILL);
}

TEST(Subprocess, DestructorKillsAndReapsARunningChild) {
  pid_t pid = -1;
  {
    auto sub = Subprocess::start(child({"sleep", "10"}));
    ASSERT_TRUE(sub.ok());
    pid = sub->pid();
    Subprocess moved = std::move(*sub);  // the moved-from shell owns nothing
    EXPECT_EQ(moved.pid(), pid);
  }
  // Reaped: the id no longer names a process (not even a zombie).
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(Subprocess, WriteToAChildThatClosedItsInputIsAnErrorNotASignal) {
  auto sub = Subprocess::start(child({"/bin/sh", "-c", "exec 0<&-; echo closed; sleep 10"}));
  ASSERT_TRUE(sub.ok());
  EXPECT_EQ(sub->read_line(), "closed");
  Status s = sub->write("x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), "write to /bin/sh: Broken pipe");
}

// Blocks until the child has ended, leaving it for the runner to reap.
void await_exit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

// Everything left in `fd` up to its end, or what came within `limit` when the
// end does not come (some writer still holds the pipe).
std::string read_to_end(int fd, milliseconds limit = milliseconds(10'000)) {
  std::string out;
  const auto deadline = steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0)
      return out + "<open>";
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

TEST(Subprocess, TryWaitDoesNotBlockAndThenTellsHowTheChildEnded) {
  struct Case {
    const char* script;
    std::optional<int> exit_code;
    std::optional<int> signal;
  };
  for (const Case& c : {Case{"read x; exit 3", 3, std::nullopt},
                        Case{"read x; kill -9 $$", std::nullopt, SIGKILL}}) {
    SCOPED_TRACE(c.script);
    auto sub = Subprocess::start(child({"/bin/sh", "-c", c.script}));
    ASSERT_TRUE(sub.ok()) << sub.error().chain();
    // The child waits for a line: it is certainly still running.
    auto running = sub->try_wait();
    ASSERT_TRUE(running.ok()) << running.error().chain();
    EXPECT_FALSE(running->has_value());

    ASSERT_TRUE(sub->write("go\n").ok());
    await_exit(sub->pid());
    auto ended = sub->try_wait();
    ASSERT_TRUE(ended.ok()) << ended.error().chain();
    ASSERT_TRUE(ended->has_value());
    EXPECT_EQ((*ended)->exit_code, c.exit_code);
    EXPECT_EQ((*ended)->signal, c.signal);
    // Asked again, and by the blocking wait, the answer stays the same.
    EXPECT_EQ(sub->try_wait().value_or(std::nullopt)->exit_code, c.exit_code);
    EXPECT_EQ(sub->wait().signal, c.signal);
  }
}

TEST(Subprocess, WaitForReturnsAtTheChildsEndNotAtItsLimit) {
  auto sub = Subprocess::start(child({"/bin/sh", "-c", "read x; exit 4"}));
  ASSERT_TRUE(sub.ok()) << sub.error().chain();
  UniqueFd input = sub->take_stdin();
  // Still waiting for its line: the limit passes with nothing to tell.
  auto running = sub->wait_for(20);
  ASSERT_TRUE(running.ok()) << running.error().chain();
  EXPECT_FALSE(running->has_value());

  // The end of its input ends the child while this thread is waiting.
  std::thread closer([&] { input.reset(); });
  const auto start = steady_clock::now();
  auto ended = sub->wait_for(120'000);
  const auto waited = steady_clock::now() - start;
  closer.join();
  ASSERT_TRUE(ended.ok()) << ended.error().chain();
  ASSERT_TRUE(ended->has_value());
  EXPECT_EQ((*ended)->exit_code, 4);
  EXPECT_LT(waited, std::chrono::seconds(60));
  // Asked again once reaped, the answer stays the same.
  EXPECT_EQ(sub->wait_for(120'000).value_or(std::nullopt)->exit_code, 4);
}

TEST(Subprocess, AChildTheSystemReapedElsewhereHasNoStatusAndSaysWhy) {
  // With SIGCHLD ignored the kernel reaps every child itself as it exits.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
  auto sub = Subprocess::start(child({"true"}));
  auto blocking = Subprocess::start(child({"true"}));
  RunOptions opts;
  opts.argv = {"true"};
  auto ran = run(opts);
  ASSERT_TRUE(sub.ok() && blocking.ok() && ran.ok());
  auto r = sub->try_wait();
  while (r.ok() && !r->has_value()) r = sub->try_wait();
  const RunResult waited = blocking->wait();
  ::sigaction(SIGCHLD, &old, nullptr);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().os_error(), ECHILD);
  EXPECT_EQ(r.error().message(), "wait for true");
  EXPECT_EQ(sub->wait().wait_error, ECHILD);
  for (const RunResult& unknown : {waited, *ran}) {
    EXPECT_EQ(unknown.wait_error, ECHILD);
    EXPECT_FALSE(unknown.success());
    EXPECT_EQ(unknown.status_text(), "exit status unknown");
  }
}

TEST(Subprocess, RawPipeEndsCarryBytesBothWays) {
  auto opts = child({"/bin/sh", "-c", "cat; printf 'to err' >&2"});
  opts.pipe_stderr = true;
  auto sub = Subprocess::start(std::move(opts));
  ASSERT_TRUE(sub.ok()) << sub.error().chain();
  UniqueFd in = sub->take_stdin(), out = sub->take_stdout(), err = sub->take_stderr();
  ASSERT_TRUE(in.valid() && out.valid() && err.valid());
  // Each end is handed out once, and the object no longer uses it.
  EXPECT_FALSE(sub->take_stdin().valid());
  Status write = sub->write("x");
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().chain(), "write to /bin/sh: stdin is closed");

  const std::string frame("\0\1frame\xff", 8);
  EXPECT_EQ(in.write_all(frame), std::nullopt);
  in.reset();
  std::string got(frame.size(), '\0');
  EXPECT_EQ(out.read_exact(got.data(), got.size()), 0);
  EXPECT_EQ(got, frame);
  char more;
  EXPECT_EQ(out.read_exact(&more, 1), -1);  // the end of the stream
  EXPECT_EQ(read_to_end(err.get()), "to err");
  EXPECT_EQ(sub->wait().exit_code, 0);
}

TEST(Subprocess, EndsThatWereNotPipedComeBackInvalid) {
  auto opts = child({"true"});
  opts.pipe_stdin = false;
  opts.pipe_stdout = false;
  auto sub = Subprocess::start(std::move(opts));
  ASSERT_TRUE(sub.ok());
  EXPECT_FALSE(sub->take_stdin().valid());
  EXPECT_FALSE(sub->take_stdout().valid());
  EXPECT_FALSE(sub->take_stderr().valid());
  EXPECT_EQ(sub->wait().exit_code, 0);
}

TEST(Subprocess, ChildGetsNoOtherDescriptors) {
  // A descriptor opened without O_CLOEXEC (here, or by a library on another
  // thread) would reach the child; one holding another child's pipe keeps
  // that pipe from ever reaching its end.
  UniqueFd leaked(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(leaked.valid());
  auto opts = child({"ls", "/proc/self/fd"});
  opts.pipe_stderr = true;
  auto sub = Subprocess::start(std::move(opts));
  ASSERT_TRUE(sub.ok());
  UniqueFd out = sub->take_stdout();
  const std::string listing = read_to_end(out.get());
  // The three standard streams and the folder ls is listing.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4) << listing;
  EXPECT_EQ(sub->wait().exit_code, 0);
}

TEST(Subprocess, ChildStartsWithDefaultSignalsWhateverThisThreadBlocks) {
  // A runner thread that blocks signals, and this process ignoring SIGPIPE,
  // must not leave a child deaf to them: ffmpeg stopped by SIGTERM, `head` in
  // a pipeline ended by SIGPIPE.
  ignore_broken_pipe();
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);
  auto sub = Subprocess::start(child({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(sub.ok());
  std::map<std::string, unsigned long long> masks;
  while (auto line = sub->read_line()) {
    auto colon = line->find(':');
    masks[line->substr(0, colon)] = std::stoull(line->substr(colon + 1), nullptr, 16);
  }
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(masks["SigBlk"], 0u);
  EXPECT_EQ(masks["SigIgn"] & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(Subprocess, KillEndsTheWholeProcessGroup) {
  // The sleep is a grandchild that holds stdout: the pipe reaches its end only
  // once it is gone too.
  auto sub = Subprocess::start(child({"/bin/sh", "-c", "echo started; sleep 600; echo late"}));
  ASSERT_TRUE(sub.ok());
  EXPECT_EQ(sub->read_line(), "started");
  UniqueFd out = sub->take_stdout();
  sub->kill();
  EXPECT_EQ(sub->wait().signal, SIGKILL);
  EXPECT_EQ(read_to_end(out.get()), "");
}

TEST(Subprocess, MissingProgram) {
  auto sub = Subprocess::start(child({"tv-no-such-program"}));
  ASSERT_FALSE(sub.ok());
  EXPECT_EQ(sub.error().message(), "failed to start tv-no-such-program");
}

}  // namespace
}  // namespace base

namespace {

// An interrupt reaches a child even when this process ignores SIGINT (as a
// program started in the background by a shell does): children start with
// it at its default, and the runner sends it to the child it alone reaps.
TEST(Run, InterruptStopsAChildStartedWhileSigintIsIgnored) {
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old), 0);
  std::atomic<bool> interrupt{true};
  base::RunOptions opts;
  opts.argv = {"sleep", "30"};
  opts.interrupt = &interrupt;
  opts.timeout = std::chrono::seconds(20);
  auto result = base::run(opts);
  sigaction(SIGINT, &old, nullptr);
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->timed_out);
  EXPECT_EQ(result->signal, SIGINT);
}

}  // namespace

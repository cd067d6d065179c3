#include "render/step_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "render/child_text.h"
#include "support/testsupport.h"

namespace tv::render {
namespace {

TEST(RenderStep, FailingChildReportsStatusAndTrimmedStderr) {
  testsupport::FakeTools tools;
  tools.add("ffmpeg", {{"", "  first problem\nsecond problem\n\n", 1}});
  testsupport::DiagCapture diag;
  std::atomic<bool> cancel{false};
  auto st = run_render_step({"ffmpeg", "-i", "in.mp4"}, "merge", cancel);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().chain(),
            "merge failed (exit exit status: 1): first problem\nsecond problem");
  EXPECT_TRUE(diag.contains("[render:merge] $ \"ffmpeg\" \"-i\" \"in.mp4\""));
  // The diagnostic sink writes the line breaks of the child's text as escapes.
  EXPECT_TRUE(
      diag.contains("[render:merge] exit exit status: 1 stderr:\\x0a  first problem\\x0asecond "
                    "problem\\x0a\\x0a"));
}

TEST(RenderStep, SuccessAndSignalTexts) {
  testsupport::FakeTools tools;
  tools.add("ffmpeg", {{"", "", 0}});
  std::atomic<bool> cancel{false};
  EXPECT_TRUE(run_render_step({"ffmpeg"}, "cut", cancel).ok());

  tools.add_script("ffmpeg", "kill -9 $$");
  auto st = run_render_step({"ffmpeg"}, "cut", cancel);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().chain(), "cut failed (exit signal: 9 (SIGKILL)): ");
}

TEST(RenderStep, MissingProgramFailsToSpawn) {
  std::atomic<bool> cancel{false};
  auto st = run_render_step({"/nonexistent/ffmpeg", "-y"}, "cut", cancel);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().chain(),
            "spawn cut (cmd: \"/nonexistent/ffmpeg\" \"-y\"): No such file or directory (os "
            "error 2)");
}

TEST(RenderStep, StderrThatIsNotUtf8IsKeptAndDrained) {
  testsupport::FakeTools tools;
  // 200 KiB after the bad line: more than a pipe holds, so a collector that
  // stopped at the bad line would leave the child blocked forever.
  tools.add_script("ffmpeg",
                   "printf 'bad \\377\\376 bytes\\n' >&2\n"
                   "head -c 204800 /dev/zero | tr '\\0' 'x' >&2\n"
                   "printf '\\nlast line\\n' >&2\nexit 3");
  std::atomic<bool> cancel{false};
  auto st = run_render_step({"ffmpeg"}, "cut", cancel);
  ASSERT_FALSE(st.ok());
  const std::string text = st.error().chain();
  EXPECT_EQ(text.rfind("cut failed (exit exit status: 3): bad \xEF\xBF\xBD\xEF\xBF\xBD bytes\n", 0),
            0u);
  EXPECT_EQ(text.substr(text.size() - 10), "\nlast line");
}

TEST(RenderStep, CancelKillsTheRunningChildAndWhatItStarted) {
  struct Case {
    const char* what;
    const char* script;  // writes the pid it names to the file $1 first
    bool names_the_child;
  };
  // A wrapper that runs the real encoder as its own child: killing only the
  // wrapper would leave the encoder running and holding the standard-error
  // pipe, and the step would wait for its collector for ever.
  const Case cases[] = {
      {"the child", "echo $$ > \"$1\"\nexec sleep 30", true},
      {"a grandchild holding stderr", "sleep 600 &\necho $! > \"$1\"\nwait", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::FakeTools tools;
    testsupport::TempDir dir;
    const auto fifo = dir.path() / "started";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    tools.add_script("ffmpeg", c.script);
    std::atomic<bool> cancel{false};
    base::Status result;
    std::thread step([&] { result = run_render_step({"ffmpeg", fifo.string()}, "cut", cancel); });
    pid_t pid = 0;
    {
      std::ifstream started(fifo);  // blocks until the child has started
      started >> pid;
    }
    cancel = true;
    step.join();
    EXPECT_GT(pid, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().chain(), "cut cancelled");
    // The step's own child is reaped; a grandchild is reaped by whoever
    // inherits it, and the step returning at all shows it has gone.
    if (c.names_the_child) {
      EXPECT_EQ(::kill(pid, 0), -1);
      EXPECT_EQ(errno, ESRCH);
    }
  }
}

TEST(CommandText, QuotesEachPart) {
  EXPECT_EQ(command_text({"ffmpeg", "a b", "q\"uote", "back\\slash", "two\nlines"}),
            R"("ffmpeg" "a b" "q\"uote" "back\\slash" "two\nlines")");
}

}  // namespace
}  // namespace tv::render

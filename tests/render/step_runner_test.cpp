#include "render/step_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <thread>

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

TEST(RenderStep, CancelKillsTheRunningChild) {
  testsupport::FakeTools tools;
  testsupport::TempDir dir;
  const auto fifo = dir.path() / "started";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  tools.add_script("ffmpeg", "echo $$ > '" + fifo.string() + "'\nexec sleep 30");
  std::atomic<bool> cancel{false};
  base::Status result;
  std::thread step([&] { result = run_render_step({"ffmpeg"}, "cut", cancel); });
  pid_t pid = 0;
  {
    std::ifstream started(fifo);  // blocks until the child has started
    started >> pid;
  }
  ASSERT_GT(pid, 0);
  cancel = true;
  step.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().chain(), "cut cancelled");
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(CommandText, QuotesEachPart) {
  EXPECT_EQ(command_text({"ffmpeg", "a b", "q\"uote", "back\\slash"}),
            R"("ffmpeg" "a b" "q\"uote" "back\\slash")");
}

}  // namespace
}  // namespace tv::render

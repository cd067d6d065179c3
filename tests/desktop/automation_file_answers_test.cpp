/*
 * Checks the queue of prepared answers that stands in for file dialogs under automation. The queue
 * is a JSON file holding a list of path lists; each call takes the first one and writes the others
 * back. An empty list of paths means a cancelled dialog, whether it was queued that way or the
 * queue could not be used, and only the latter leaves a diagnostic line. The queue's path is
 * passed in directly or comes from an environment variable.
 */
#include "desktop/automation_file_answers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/fs.h"
#include "support/testsupport.h"

namespace tv::desktop {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// A failed read becomes text in angle brackets, which equals no expected queue and puts the reason
// into the failure message.
std::string queue_text(const fs::path& queue) {
  auto text = base::read_file(queue);
  return text.ok() ? *text : "<" + text.error().chain() + ">";
}

TEST(AutomationFileAnswers, EachDialogTakesTheNextAnswerAndTheRestStaysQueued) {
  testsupport::TempDir dir;
  testsupport::DiagCapture diag;
  const fs::path queue = dir.path() / "answers.json";
  ASSERT_TRUE(base::atomic_write(
      queue, R"([["/media/clip one.mp4"], [], ["/a/\"q\".png", "/a/-lead\nline.m4a"]])"));

  EXPECT_EQ(take_automation_file_answer(queue), Paths{"/media/clip one.mp4"});
  // The rest is written back in compact form, without the spaces of the original, and the escaped
  // quote and newline survive the round trip.
  EXPECT_EQ(queue_text(queue), R"([[],["/a/\"q\".png","/a/-lead\nline.m4a"]])");
  EXPECT_EQ(take_automation_file_answer(queue), Paths{});  // a queued cancel
  EXPECT_EQ(take_automation_file_answer(queue), (Paths{"/a/\"q\".png", "/a/-lead\nline.m4a"}));
  EXPECT_EQ(queue_text(queue), "[]");
  EXPECT_TRUE(diag.lines().empty());

  // Nothing left: cancelled, and said so.
  EXPECT_EQ(take_automation_file_answer(queue), Paths{});
  EXPECT_TRUE(diag.contains("is empty: cancelled"));
}

TEST(AutomationFileAnswers, AQueueThatCannotBeReadCancelsAndIsLeftAsItIs) {
  // The bare path is valid JSON, but its element is a string where a list is expected, so the
  // whole queue is refused and no path is taken from it.
  const struct {
    const char* name;
    const char* text;  // nullptr: no file at all
    const char* line;
  } cases[] = {
      {"missing", nullptr, "no file-dialog answer queued"},
      {"not JSON", "[[\"/a.mp4\"]", "unreadable"},
      {"a bare path instead of a list", "[\"/a.mp4\"]", "unreadable"},
      {"an object", "{\"answers\": []}", "unreadable"},
      {"empty text", "", "unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::DiagCapture diag;
    const fs::path queue = dir.path() / "answers.json";
    if (c.text) {
      ASSERT_TRUE(base::atomic_write(queue, c.text));
    }
    EXPECT_EQ(take_automation_file_answer(queue), Paths{});
    EXPECT_TRUE(diag.contains(c.line));
    EXPECT_TRUE(diag.contains("cancelled"));
    if (c.text) {
      // A queue that could not be understood must not be overwritten, not even with an empty list.
      EXPECT_EQ(queue_text(queue), c.text);
    }
  }
}

TEST(AutomationFileAnswers, WithoutTheVariableEveryDialogIsCancelled) {
  testsupport::DiagCapture diag;
  const char* saved = std::getenv(kAutomationFileAnswersEnv);
  // The text is copied because changing the environment may invalidate the pointer from getenv.
  // The pointer itself is afterwards only tested for null, to tell a variable that was unset from
  // one set to nothing.
  const std::string keep = saved ? saved : "";
  unsetenv(kAutomationFileAnswersEnv);
  EXPECT_EQ(take_automation_file_answer(), Paths{});
  EXPECT_TRUE(diag.contains("is not set"));

  testsupport::TempDir dir;
  const fs::path queue = dir.path() / "answers.json";
  ASSERT_TRUE(base::atomic_write(queue, R"([["/v.mov"]])"));
  setenv(kAutomationFileAnswersEnv, queue.c_str(), 1);
  EXPECT_EQ(take_automation_file_answer(), Paths{"/v.mov"});
  if (saved)
    setenv(kAutomationFileAnswersEnv, keep.c_str(), 1);
  else
    unsetenv(kAutomationFileAnswersEnv);
}

}  // namespace
}  // namespace tv::desktop

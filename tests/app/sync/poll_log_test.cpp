/*
 * Checks that repeated pull outcomes for a workspace are logged only when they change: ten
 * reported outcomes must give three lines, for the first failure, a different error and the
 * recovery.
 */
#include "app/sync/poll_log.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv {
namespace {

TEST(PollLog, AFailingPullIsLoggedWhenItStartsChangesAndEnds) {
  testsupport::DiagCapture diag;
  const char* id = "poll-log-test-workspace";
  note_pull_outcome(id, "");  // working from the start: nothing to say
  for (int i = 0; i < 5; ++i) note_pull_outcome(id, "backend unreachable");
  note_pull_outcome(id, "HTTP 503");
  note_pull_outcome(id, "HTTP 503");
  note_pull_outcome(id, "");
  note_pull_outcome(id, "");
  std::vector<std::string> said;
  // The capture may hold lines from elsewhere, so only those naming this workspace count.
  for (const auto& line : diag.lines())
    if (line.find(id) != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), 3u) << testing::PrintToString(said);
  EXPECT_NE(said[0].find("poll error for poll-log-test-workspace: backend unreachable"), std::string::npos);
  EXPECT_NE(said[1].find("HTTP 503"), std::string::npos);
  EXPECT_NE(said[2].find("work again"), std::string::npos);
}

}  // namespace
}  // namespace tv

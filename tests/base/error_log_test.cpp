/*
 * Checks how errors gather context on their way up and how diagnostic lines are written. Two small
 * helpers fail and wrap in turn, so the tests see a value or error pass through two levels.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/error.h"
#include "base/log.h"
#include "support/testsupport.h"

namespace {

base::Result<int> parse_positive(int v) {
  if (v <= 0) return base::make_error("not positive: {}", v);
  return v;
}

// Carries only success or failure: the parsed value is dropped, and an error gains an outer
// message in front of its cause.
base::Status chain_through(int v) {
  auto r = parse_positive(v);
  if (!r) return r.error().wrap("checking input");
  return {};
}

TEST(Error, UserSeesMessageLogSeesChain) {
  // The wrap becomes the message, while the path and the system's text for ENOSPC move into the
  // two causes.
  const base::Error e = base::Error::from_errno("write /x/y", ENOSPC).wrap("saving clip");
  EXPECT_EQ(e.message(), "saving clip");
  EXPECT_EQ(e.chain(), "saving clip: write /x/y: No space left on device");
  ASSERT_EQ(e.causes().size(), 2u);
}

TEST(Error, ResultCarriesValueOrError) {
  auto good = parse_positive(3);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  auto bad = chain_through(-1);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().chain(), "checking input: not positive: -1");
  EXPECT_TRUE(chain_through(5).ok());
}

TEST(Diag, LinesCarryTheTagAndNothingElse) {
  testsupport::DiagCapture cap;
  base::diag("render", "cut failed: {}", 7);
  base::diag_raw("[sync] raw line");
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[render] cut failed: 7");
  EXPECT_EQ(lines[1], "[sync] raw line");
}

TEST(Diag, ControlCharactersFromOutsideReachNoTerminal) {
  testsupport::DiagCapture cap;
  base::diag("deeplink", "received: {}", "tessarvolde://x?e=\x1b[2J\nforged");
  base::diag_raw("[sync] \x9b raw");
  // Control bytes come out as visible hex, newline included, so "forged" stays on the same line
  // instead of starting its own.
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"[deeplink] received: tessarvolde://x?e=\\x1b[2J\\x0aforged",
                                      "[sync] \\x9b raw"}));
}

}  // namespace

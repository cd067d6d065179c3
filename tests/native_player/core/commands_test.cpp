/*
 * Queues commands on a channel, lets the command loop apply them to a PlayerControl, and checks
 * the state and diagnostic lines left behind. Except in the last test, the loop runs on the test's
 * own thread with its whole queue already sent, so results can be read without waiting. Where a
 * test calls the helper twice on one control, the second run starts from the state the first one
 * left.
 */
#include <gtest/gtest.h>

#include <thread>

#include "native_player/player/commands.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

// Runs the command loop over `cmds` followed by Stop.
void run(PlayerControl& c, std::vector<Cmd> cmds) {
  CommandChannel ch;
  for (auto& x : cmds) ch.send(std::move(x));
  // The loop blocks this thread, so what ends it must be queued before the call.
  ch.send(cmd::Stop{});
  command_loop(ch, c);
}

TEST(CommandLoop, EmptyRangeIsIgnoredWithoutALine) {
  PlayerControl c;
  testsupport::DiagCapture diag;
  run(c, {cmd::SetRange{5000, 5000}, cmd::SetRange{6000, 1000}});
  EXPECT_FALSE(c.range());
  EXPECT_FALSE(diag.contains("SetRange"));
  run(c, {cmd::SetRange{1000, 5000}, cmd::SetRange{2000, 3000}});
  EXPECT_EQ(c.range(), (PlayRange{2000, 3000}));
  EXPECT_TRUE(diag.contains("[diag/range] SetRange 2000..3000 (was 1000..5000)"));
}

TEST(CommandLoop, GapsAreSortedCleanedAndCountedOncePerChange) {
  PlayerControl c;
  testsupport::DiagCapture diag;
  // Reversed and zero-length entries are dropped, which leaves only 1000..1500.
  const std::vector<Gap> messy{{3000, 2000}, {1000, 1500}, {500, 500}};
  run(c, {cmd::SetGaps{messy}});
  EXPECT_EQ(c.gaps(), (std::vector<Gap>{{1000, 1500}}));
  EXPECT_EQ(c.gaps_gen.load(), 1u);
  const auto before = diag.lines().size();
  run(c, {cmd::SetGaps{messy}});
  // The same list cleans to the gaps already held, so the generation stays at 1 and only the
  // command's own line is logged. Its n=3 counts the entries as sent, not the one kept.
  EXPECT_EQ(c.gaps_gen.load(), 1u);
  const auto lines = diag.lines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back(), "[diag/cmd] Cmd::SetGaps n=3");

  run(c, {cmd::SetGaps{{{4000, 5000}, {0, 100}}}});
  EXPECT_EQ(c.gaps(), (std::vector<Gap>{{0, 100}, {4000, 5000}}));
  EXPECT_EQ(c.gaps_gen.load(), 2u);
  // A gap holds its start but not its end: 4999 is inside, 5000 is not.
  EXPECT_EQ(c.gap_at(4999), (Gap{4000, 5000}));
  EXPECT_FALSE(c.gap_at(5000));
  EXPECT_FALSE(c.gap_at(150));
}

TEST(CommandLoop, NewestSeekWinsAndIsTakenOnce) {
  PlayerControl c;
  run(c, {cmd::Seek{1000}, cmd::Seek{7000}});
  EXPECT_EQ(c.take_seek(), 7000);
  EXPECT_FALSE(c.take_seek());
}

TEST(CommandLoop, PlayAndPauseMoveThePumpAtOnce) {
  Pump pump(48000, 2);
  PlayerControl c;
  c.pump = &pump;
  run(c, {cmd::Play{}});
  EXPECT_FALSE(c.paused.load());
  EXPECT_FALSE(pump.paused.load());
  run(c, {cmd::Pause{}});
  EXPECT_TRUE(c.paused.load());
  EXPECT_TRUE(pump.paused.load());
}

TEST(CommandLoop, RateIsClampedOnceForEveryone) {
  struct Case {
    float in;
    float stored;
  };
  // Rates are held to 0.5..2.0. NaN has no nearest bound, so it becomes normal speed.
  for (const Case& k : {Case{1.5f, 1.5f}, Case{3.0f, 2.0f}, Case{0.25f, 0.5f}, Case{NAN, 1.0f}}) {
    PlayerControl c;
    run(c, {cmd::SetRate{k.in}});
    EXPECT_EQ(c.rate.load(), k.stored) << k.in;
  }
}

TEST(CommandLoop, StopAndADroppedSenderBothEndTheThreadWithStopSet) {
  for (bool close_instead : {false, true}) {
    PlayerControl c;
    CommandChannel ch;
    std::thread t([&] { command_loop(ch, c); });
    ch.send(cmd::Seek{5});
    if (close_instead) ch.close();
    else ch.send(cmd::Stop{});
    t.join();
    EXPECT_TRUE(c.stop.load());
    // The seek was queued before the close, so closing must not discard it.
    EXPECT_EQ(c.take_seek(), 5);
  }
}

}  // namespace
}  // namespace tv::player

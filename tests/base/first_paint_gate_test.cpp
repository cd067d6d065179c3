#include <gtest/gtest.h>

#include <string>

#include "base/first_paint_gate.h"

namespace {

// Held: work waits and then runs in the order it came, including work that
// waiting work hands in (run outside the gate's lock, or it would deadlock).
// Not held: at once.
TEST(FirstPaintGate, HeldWorkRunsInOrderOnOpenAndLaterWorkAtOnce) {
  base::FirstPaintGate gate;
  std::string log;
  gate.after([&] { log += "a"; });
  EXPECT_EQ(log, "a");
  gate.hold();
  gate.after([&] {
    log += "b";
    gate.after([&] { log += "c"; });
  });
  gate.after([&] { log += "d"; });
  EXPECT_EQ(log, "a");
  EXPECT_TRUE(gate.held());
  gate.open();
  EXPECT_EQ(log, "abcd");
  EXPECT_FALSE(gate.held());
  gate.open();
  EXPECT_EQ(log, "abcd");
}

}  // namespace

// The lock that keeps a second copy from running beside the first.

#include "desktop/instance_lock.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv::desktop {
namespace {

TEST(InstanceLock, OneHolderAtATimeAndFreeOnceItEnds) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "support" / "instance.lock";
  {
    InstanceLock first = take_instance_lock(path);
    EXPECT_EQ(first.state, InstanceLockState::Held);
    // A second open of the file is another holder, as another process is.
    EXPECT_EQ(take_instance_lock(path).state, InstanceLockState::HeldElsewhere);
  }
  EXPECT_EQ(take_instance_lock(path).state, InstanceLockState::Held);
  // A lock that cannot be made does not keep the program from starting.
  testsupport::write_text(dir.path() / "plain", "x");
  EXPECT_EQ(take_instance_lock(dir.path() / "plain" / "x.lock").state, InstanceLockState::Unavailable);
}

}  // namespace
}  // namespace tv::desktop

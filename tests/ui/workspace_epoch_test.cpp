/*
 * Checks that a bump raises the shared epoch by one and notifies an observer that read it.
 */
#include "ui/workspace_epoch.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

struct CountingObserver : rx::Observer {
  int changes = 0;
  void on_dependency_changed() override { ++changes; }
};

TEST(WorkspaceEpochTest, BumpNotifiesReaders) {
  CountingObserver observer;
  std::uint64_t seen;
  {
    rx::ObserverScope scope(&observer);
    seen = workspace_epoch().read();
  }
  bump_workspace_epoch();
  EXPECT_EQ(workspace_epoch().peek(), seen + 1);
  EXPECT_EQ(observer.changes, 1);
  // Unsubscribes the local observer before it is destroyed.
  observer.clear_dependencies();
}

}  // namespace
}  // namespace tv

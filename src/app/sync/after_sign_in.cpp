#include "app/sync/after_sign_in.h"

#include "app/sync/sync_flags.h"

namespace tv {
namespace {

// Whatever way the restore ends, the flags must drop: a flag left set would
// keep the restore overlay up and stop every later pull.
struct RestoreFlagsGuard {
  ~RestoreFlagsGuard() {
    RESTORING_WORKSPACES.store(false);
    PULL_IN_PROGRESS.store(false);
  }
};

}  // namespace

void sync_after_sign_in() {
  RestoreFlagsGuard guard;
  // The restore of the user's cloud workspaces arrives with the workspace sync.
}

}  // namespace tv

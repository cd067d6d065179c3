#pragma once
// The first restore of the signed-in user's cloud workspaces, started on a
// detached thread right after a deep-link sign-in.

namespace tv {

// Thread body. Clears PULL_IN_PROGRESS and RESTORING_WORKSPACES at every end,
// whether the restore succeeded or not; failures are only logged.
void sync_after_sign_in();

}  // namespace tv

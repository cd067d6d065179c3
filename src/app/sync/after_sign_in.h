#pragma once
// The first restore of the signed-in user's cloud workspaces, started on a
// detached thread right after a deep-link sign-in.

#include <string_view>

namespace tv {

// Thread body. Lists the account's workspaces; with none live it mints a
// "My workspace" (and drops the empty one this machine made before), else
// it gives each a folder, switches to the first unless the current one is
// among them, drops the previous current workspace when it holds no user
// file, and pulls each. Clears PULL_IN_PROGRESS and RESTORING_WORKSPACES at
// every end; the outcome shows in the sync status and on standard error.
void sync_after_sign_in();

// Removes the workspace `id` when it is a well-formed id other than `keep`,
// its folder exists and it holds no user file: the default that appeared
// with the session before the account's own workspaces arrived.
void drop_empty_seed(std::string_view id, std::string_view keep);

}  // namespace tv

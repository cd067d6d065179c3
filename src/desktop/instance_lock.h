#pragma once
// One running instance per user data folder, even where the session bus that
// normally hands a second start over to the first is missing: the first
// instance holds a lock file for its whole life, and a start that finds it
// held but could not reach the holder says so and stops, instead of running
// a second copy beside it (a sign-in link would then sign in the copy while
// the first window waits for good).

#include <filesystem>
#include <string>

#include "base/unique_fd.h"

namespace tv::desktop {

enum class InstanceLockState { Held, HeldElsewhere, Unavailable };

struct InstanceLock {
  InstanceLockState state = InstanceLockState::Unavailable;
  base::UniqueFd fd;  // held while this lives (Held only)
};

// Takes the lock at `path` (creating its folder) without waiting. A file that
// cannot be opened or locked for another reason is Unavailable: the start
// goes on as it would have without the lock.
InstanceLock take_instance_lock(const std::filesystem::path& path);

// What the refused start tells the user.
std::string unreachable_instance_text();

}  // namespace tv::desktop

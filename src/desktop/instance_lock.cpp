/*
 * Takes an exclusive flock on a file and reports the outcome; when held, the descriptor moves into
 * the result, and the lock lasts as long as that stays open.
 */
#include "desktop/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace tv::desktop {

InstanceLock take_instance_lock(const std::filesystem::path& path) {
  InstanceLock lock;
  std::error_code ec;
  // The error is ignored because a missing folder makes the open below fail, which returns
  // Unavailable.
  std::filesystem::create_directories(path.parent_path(), ec);
  base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return lock;
  int rc;
  do {
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK.
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    lock.state = InstanceLockState::Held;
    lock.fd = std::move(fd);
  } else if (errno == EWOULDBLOCK) {
    lock.state = InstanceLockState::HeldElsewhere;
  }
  return lock;
}

std::string unreachable_instance_text() {
  return "Tessarvolde is already running, but this start cannot reach it (there is no session "
         "bus), so it stops here. To sign in, paste the link from the email into the \"Check your "
         "inbox\" card of the running window.";
}

}  // namespace tv::desktop

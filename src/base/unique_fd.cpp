/*
 * Moves and closes an owned descriptor, with -1 standing for none, and repeats reads and writes
 * until the whole count is done or a call fails.
 */
#include "base/unique_fd.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace base {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) reset(o.release());
  return *this;
}

int UniqueFd::release() {
  return std::exchange(fd_, -1);
}

void UniqueFd::reset(int fd) {
  // `fd` must not be the descriptor already held, which is closed here.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::optional<int> UniqueFd::write_all(std::string_view bytes) const {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

int UniqueFd::read_exact(char* out, std::size_t n) const {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, out + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // End of stream; -1 cannot be mistaken for an errno, which is positive.
    if (r == 0) return -1;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

}  // namespace base

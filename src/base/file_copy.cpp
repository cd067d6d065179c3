#include "base/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/unique_fd.h"

namespace base {

namespace fs = std::filesystem;

namespace {

Error not_regular(const fs::path& p) {
  return make_error("not a regular file: {}", p.string());
}

// Kernel-side copy; false (with errno) when the kernel cannot do it for this
// pair, so the caller falls back to plain reads and writes. Only a failure
// before any byte was copied is a reason to fall back.
bool kernel_copy(int in, int out, off_t size, bool& fallback) {
  off_t done = 0;
  while (done < size) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr,
                                        static_cast<size_t>(size - done), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fallback = done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                               errno == EOPNOTSUPP);
      return false;
    }
    if (n == 0) break;  // the source shrank meanwhile: what is there is copied
    done += n;
  }
  return true;
}

bool read_write_copy(int in, int out) {
  if (::lseek(in, 0, SEEK_SET) < 0 || ::lseek(out, 0, SEEK_SET) < 0 || ::ftruncate(out, 0) != 0)
    return false;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      off += w;
    }
  }
}

}  // namespace

Status require_regular_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::from_errno("stat " + path.string(), errno);
  if (!S_ISREG(st.st_mode)) return not_regular(path);
  return ok_status();
}

Status copy_regular_file(const fs::path& src, const fs::path& dest) {
  // Checked before the open too: opening a socket fails with a confusing
  // error, opening a device may have effects of its own.
  if (auto regular = require_regular_file(src); !regular.ok()) return regular;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return Error::from_errno("open " + src.string(), errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return Error::from_errno("stat " + src.string(), errno);
  if (!S_ISREG(st.st_mode)) return not_regular(src);
  ::fcntl(in.get(), F_SETFL, 0);

  UniqueFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!out.valid()) return Error::from_errno("open " + dest.string(), errno);

  bool copied = ::ioctl(out.get(), FICLONE, in.get()) == 0;
  int err = 0;
  if (!copied) {
    bool fallback = false;
    copied = kernel_copy(in.get(), out.get(), st.st_size, fallback);
    if (!copied && fallback) copied = read_write_copy(in.get(), out.get());
    if (!copied) err = errno;
  }
  if (copied && ::close(out.release()) != 0) {
    copied = false;
    err = errno;
  }
  if (!copied) {
    out.reset();
    std::error_code ec;
    fs::remove(dest, ec);
    return Error::from_errno("copy " + src.string() + " -> " + dest.string(), err);
  }
  return ok_status();
}

}  // namespace base

#include "base/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "base/clock.h"
#include "base/log.h"
#include "base/tree_walk.h"
#include "base/unicode.h"

namespace base {
namespace {

// Longest file name most Linux file systems accept.
constexpr std::size_t kMaxNameBytes = 255;
// A temporary is ".{name}.{kRandomChars hex digits}.tmp".
constexpr std::size_t kRandomChars = 12;
constexpr std::string_view kTempSuffix = ".tmp";

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(kRandomChars, '0');
  std::uint64_t bits = rng();
  for (auto& c : out) {
    c = kHex[bits & 0xF];
    bits >>= 4;
  }
  return out;
}

// ".{name}." with the name shortened when the whole temporary name would not
// fit in one path component (the target itself may use the full length).
std::string temp_prefix_for(const std::string& name) {
  const std::size_t room = kMaxNameBytes - 1 - (1 + kRandomChars + kTempSuffix.size());
  std::string_view kept = name;
  // Cut whole characters only, so the name stays valid UTF-8.
  while (kept.size() > room) kept = text::take_chars(kept, text::count_chars(kept) - 1);
  return "." + std::string(kept) + ".";
}

std::string temp_name_for(const std::string& name) {
  return temp_prefix_for(name) + random_suffix() + std::string(kTempSuffix);
}

// Closes a descriptor on every path out of a function.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens for reading without blocking on a FIFO or device and without taking a
// terminal as the controlling one.
int open_for_reading(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// Syncs the folder so that a rename in it survives a power cut. File systems
// that cannot sync a folder say EINVAL; there is nothing more to do there.
int sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  return err == EINVAL ? 0 : err;
}

// A regular file (not followed through a link) last changed more than
// kStaleTemporarySecs ago.
bool is_stale_file(const fs::path& p, std::int64_t now) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return now - static_cast<std::int64_t>(st.st_mtim.tv_sec) > kStaleTemporarySecs;
}

// What a writer killed between creating its temporary and the rename left
// beside `name` in `dir`. Best effort: a failure only keeps the leftover.
void remove_stale_temporaries_of(const fs::path& dir, const std::string& name) {
  const std::string prefix = temp_prefix_for(name);
  const std::int64_t now = clock().now_unix_secs();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() != prefix.size() + kRandomChars + kTempSuffix.size()) continue;
    if (!entry.starts_with(prefix) || !is_write_temporary(entry)) continue;
    if (is_stale_file(it->path(), now)) ::unlink(it->path().c_str());
  }
}

// Returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes and closes `fd`, returning the first errno met (0 on success).
int fill_and_close(int fd, std::string_view data, std::optional<mode_t> mode, bool flush) {
  int err = 0;
  if (mode && ::fchmod(fd, *mode) != 0) err = errno;
  if (!err) err = write_all(fd, data);
  if (!err && flush && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  return err;
}

// Copies the rest of `from` into `to` in pieces (a damaged file may be far
// larger than a record), then syncs and closes `to`. 0 or the first errno.
int copy_and_close(int from, int to, mode_t mode) {
  int err = ::fchmod(to, mode) != 0 ? errno : 0;
  char buf[64 * 1024];
  while (!err) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0) {
      if (errno != EINTR) err = errno;
      continue;
    }
    if (n == 0) break;
    err = write_all(to, std::string_view(buf, static_cast<std::size_t>(n)));
  }
  if (!err && ::fsync(to) != 0) err = errno;
  if (::close(to) != 0 && !err) err = errno;
  return err;
}

std::string damaged_stamp() {
  // "YYYY-MM-DDTHH:MM:SSZ" -> "YYYYMMDDTHHMMSSZ"
  std::string stamp;
  for (char c : format_utc(clock().now_unix_secs()))
    if (c != '-' && c != ':') stamp += c;
  return stamp;
}

fs::path absolute_normal(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  abs = abs.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last element; drop it.
  if (abs.has_relative_path() && abs.filename().empty()) abs = abs.parent_path();
  return abs;
}

}  // namespace

Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes) {
  const std::string what = "read " + path.string();
  const FdGuard file{open_for_reading(path)};
  if (file.fd < 0) return Error::from_errno(what, errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return Error::from_errno(what, errno);
  if (!S_ISREG(st.st_mode)) return Error(what, Error("not a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return Error::from_errno(what, EFBIG);

  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(what, errno);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return Error::from_errno(what, EFBIG);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool is_missing_file(const Error& read_error) {
  return read_error.os_error() == ENOENT || read_error.os_error() == ENOTDIR;
}

bool is_oversized_file(const Error& read_error) {
  return read_error.os_error() == EFBIG;
}

Status atomic_write(const fs::path& path, std::string_view data, std::optional<mode_t> mode,
                    Durability durability) {
  const bool flush = durability == Durability::Flushed;
  const std::string what = "write " + path.string();
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return Error::from_errno(what, EISDIR);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");

  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = dir / temp_name_for(name);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0644));
    if (fd < 0 && errno != EEXIST) return Error::from_errno(what, errno);
  }
  if (fd < 0) return Error::from_errno(what, EEXIST);

  int err = fill_and_close(fd, data, mode, flush);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return Error::from_errno(what, err);
  }
  // The new content is in place either way; a failed folder sync only means
  // it may not survive a power cut, which the caller is told.
  if (const int sync_err = flush ? sync_dir(dir) : 0) return Error::from_errno(what, sync_err);
  remove_stale_temporaries_of(dir, name);
  return ok_status();
}

Status replace_durably(const fs::path& from, const fs::path& to) {
  const std::string what = "replace " + to.string();
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Error::from_errno(what, errno);
  int err = ::fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  if (!err && ::rename(from.c_str(), to.c_str()) != 0) err = errno;
  if (!err) err = sync_dir(to.has_parent_path() ? to.parent_path() : fs::path("."));
  return err ? Error::from_errno(what, err) : ok_status();
}

bool is_write_temporary(std::string_view file_name) {
  // ".{at least one byte of name}.{12 hex}.tmp"
  constexpr std::size_t kTail = 1 + kRandomChars + kTempSuffix.size();
  if (file_name.size() < 2 + kTail || file_name.front() != '.' || !file_name.ends_with(kTempSuffix))
    return false;
  const std::string_view tail = file_name.substr(file_name.size() - kTail);
  if (tail.front() != '.') return false;
  for (char c : tail.substr(1, kRandomChars))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::size_t remove_stale_temporaries(const fs::path& root) {
  const std::int64_t now = clock().now_unix_secs();
  std::size_t removed = 0;
  walk_tree(root, [&](const fs::path& path, const struct stat&) {
    if (is_write_temporary(path.filename().string()) && is_stale_file(path, now) &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    return Into::Descend;
  });
  return removed;
}

Status atomic_write_mkdirs(const fs::path& path, std::string_view data,
                           std::optional<mode_t> mode) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return Error::from_errno("mkdir " + path.parent_path().string(), ec.value());
  }
  return atomic_write(path, data, mode);
}

std::unique_lock<std::mutex> lock_path(const fs::path& path) {
  static std::mutex registry_mu;
  // Never erased, never destroyed: a lock handed out must outlive every holder
  // (detached jobs among them, still writing while the process exits), and the
  // set of shared records is small.
  static auto& registry = *new std::map<std::string, std::unique_ptr<std::mutex>>;
  std::mutex* m;
  {
    std::lock_guard g(registry_mu);
    auto& slot = registry[absolute_normal(path).string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

std::optional<fs::path> keep_damaged_aside(const fs::path& path) {
  const FdGuard source{open_for_reading(path)};
  if (source.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  // The copy keeps the original's permissions: a damaged session file still
  // holds secrets.
  const mode_t mode = st.st_mode & 0777;
  const std::string base_name = "." + path.filename().string() + ".damaged-" + damaged_stamp();
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (int n = 1; n < 1000; ++n) {
    fs::path copy = dir / (n == 1 ? base_name : base_name + "-" + std::to_string(n));
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      diag("fs", "cannot keep {} aside: {}", path.string(), std::strerror(errno));
      return std::nullopt;
    }
    if (const int err = copy_and_close(source.fd, fd, mode)) {
      ::unlink(copy.c_str());
      diag("fs", "cannot keep {} aside: {}", path.string(), std::strerror(err));
      return std::nullopt;
    }
    return copy;
  }
  diag("fs", "cannot keep {} aside: too many copies", path.string());
  return std::nullopt;
}

bool is_single_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool has_dot_components(const fs::path& p) {
  for (const auto& part : p) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

bool is_direct_child(const fs::path& parent, const fs::path& child) {
  if (has_dot_components(child)) return false;
  const fs::path c = absolute_normal(child);
  const fs::path p = absolute_normal(parent);
  if (!is_single_component(c.filename().string())) return false;
  return c.parent_path() == p;
}

std::optional<std::int64_t> mtime_secs(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home);
}

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

bool exists_quietly(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

void remove_quietly(const fs::path& p, bool tree) {
  std::error_code ec;
  if (tree)
    fs::remove_all(p, ec);
  else
    fs::remove(p, ec);
}

}  // namespace base

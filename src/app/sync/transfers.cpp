#include "app/sync/transfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "app/backend/online.h"
#include "app/backend/signed_put.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_curl.h"
#include "app/sync/sync_state.h"
#include "app/sync/sync_status.h"
#include "app/sync/tombstones.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/tree_walk.h"
#include "base/unicode.h"
#include "base/unique_fd.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::string_view kUploadRate = "1627K";
constexpr std::string_view kTemporarySuffix = ".tessarvolde-tmp";

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

std::uint64_t unix_now_ms() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::clock().now_unix_ms()));
}

// The outermost folder of `folder` that does not exist yet; nothing when
// `folder` exists.
std::optional<fs::path> outermost_missing(const fs::path& folder) {
  std::optional<fs::path> missing;
  for (fs::path dir = folder; !dir.empty() && !base::exists_no_follow(dir);
       dir = dir.parent_path()) {
    missing = dir;
    if (dir == dir.parent_path()) break;
  }
  return missing;
}

// Removes the folders a download made, from `folder` up to `outermost`,
// while they are empty.
void remove_made_folders(const fs::path& folder, const std::optional<fs::path>& outermost) {
  if (!outermost) return;
  for (fs::path dir = folder;; dir = dir.parent_path()) {
    std::error_code ec;
    if (!fs::remove(dir, ec) || dir == *outermost || dir == dir.parent_path()) return;
  }
}

// The temporaries of this process's downloads in progress: every other one
// below a workspace is a leftover, even one a curl child of a killed run is
// still writing.
struct OwnTemporaries {
  std::mutex mu;
  std::set<fs::path> paths;
};

OwnTemporaries& own_temporaries() {
  static auto* own = new OwnTemporaries;  // never destroyed: detached downloads
  return *own;
}

class TemporaryInUse {
 public:
  explicit TemporaryInUse(fs::path path) : path_(std::move(path)) {
    std::lock_guard lock(own_temporaries().mu);
    own_temporaries().paths.insert(path_);
  }
  ~TemporaryInUse() {
    std::lock_guard lock(own_temporaries().mu);
    own_temporaries().paths.erase(path_);
  }
  TemporaryInUse(const TemporaryInUse&) = delete;
  TemporaryInUse& operator=(const TemporaryInUse&) = delete;

 private:
  fs::path path_;
};

bool is_own_temporary(const fs::path& path) {
  std::lock_guard lock(own_temporaries().mu);
  return own_temporaries().paths.contains(path);
}

std::string temporary_name(const fs::path& dest) {
  std::string name = dest.filename().string();
  if (name.empty() || !base::text::is_valid_utf8(name)) name = "download";
  return "." + name + "." + base::uuid_v4().substr(0, 8) + std::string(kTemporarySuffix);
}

}  // namespace

base::Result<UploadSent> curl_put_upload(const UploadJob& job) {
  base::UniqueFd file(::open(job.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return base::Error::from_errno("open " + job.path.string(), errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return base::Error::from_errno("stat", errno);
  UploadSent sent{static_cast<std::uint64_t>(st.st_size), file_fingerprint(st)};

  SyncCurlRequest request;
  request.options = {"-T", "-", "--limit-rate", std::string(kUploadRate), "-o", "/dev/null"};
  request.headers = signed_put_header_lines(job.headers);
  request.headers.insert(request.headers.begin(),
                         {"Content-Length: " + std::to_string(sent.size), "Transfer-Encoding:"});
  request.url = job.url;

  std::uint64_t written = 0;
  bool shrank = false;
  auto feed = [&](int fd) -> base::Status {
    std::vector<char> buf(kChunkBytes);
    while (written < sent.size) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, sent.size - written));
      const ssize_t n = ::read(file.get(), buf.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Fewer bytes than announced: the file was cut while it went up.
        shrank = true;
        return base::Error("file shrank during upload");
      }
      if (!write_all(fd, buf.data(), static_cast<std::size_t>(n))) return base::ok_status();
      written += static_cast<std::uint64_t>(n);
      SYNC_STATUS.bytes_done.fetch_add(static_cast<std::uint64_t>(n));
      LAST_CURL_OK_MS.store(unix_now_ms(), std::memory_order_relaxed);
    }
    return base::ok_status();
  };
  auto run = run_sync_curl(request, feed);
  if (!run.ok()) {
    SYNC_STATUS.bytes_done.fetch_sub(written);
    return base::Error("could not launch curl PUT", run.error());
  }
  if (shrank || !run->run.success() || written != sent.size) {
    SYNC_STATUS.bytes_done.fetch_sub(written);
    if (shrank) return base::Error("file shrank during upload");
    return base::Error("curl PUT failed: " + run->stderr_text);
  }
  return sent;
}

ReplaceCheck replaces_only(std::string relpath, std::optional<std::string> planned) {
  return [relpath = std::move(relpath), planned = std::move(planned)](const fs::path& dest) {
    if (is_tombstoned(relpath, active_tombstones())) return false;
    const auto now = fingerprint_of(dest);
    if (!planned) return !now && !base::exists_no_follow(dest);
    return now == planned;
  };
}

base::Status curl_download_file(const std::string& url, const fs::path& dest,
                                const ReplaceCheck& may_replace) {
  // The pull, the fill, a fetch and a realtime change may all want this
  // file; one at a time, each with its own temporary.
  auto lock = base::lock_path(dest);
  // Signing out waits for this section: no file lands after it returned.
  SyncWriteSection section;
  if (!section.allowed()) return base::Error("sync stopped");
  // Already refused (deleted or edited since the plan): no transfer, and
  // no folder made for it.
  if (may_replace && !may_replace(dest)) return base::Error(std::string(kKeptLocalFile));
  const fs::path folder = dest.parent_path();
  const auto made = outermost_missing(folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return base::Error::from_errno("mkdir " + folder.string(), ec.value());
  const fs::path temp = folder / temporary_name(dest);
  const TemporaryInUse in_use(temp);
  auto give_up = [&](base::Error error) -> base::Status {
    base::remove_quietly(temp);
    remove_made_folders(folder, made);
    return error;
  };
  SyncCurlRequest request;
  request.options = {"-L", "--location-trusted", "-o", temp.string()};
  request.url = url;
  auto run = run_sync_curl(request);
  if (!run.ok()) return give_up(base::Error("could not launch curl GET", run.error()));
  if (!run->run.success()) return give_up(base::Error("curl GET failed: " + run->stderr_text));
  // Asked again: the copy may have been edited or deleted, or the relpath
  // tombstoned, while the bytes came.
  if (!section.allowed() || (may_replace && !may_replace(dest)))
    return give_up(base::Error(std::string(kKeptLocalFile)));
  // On disk before the caller records the file as here: a power cut must not
  // leave an empty file that the next sweep would take for an edit and send.
  if (auto replaced = base::replace_durably(temp, dest); !replaced.ok()) return give_up(replaced.error());
  return base::ok_status();
}

bool is_download_temporary(std::string_view file_name) {
  return file_name.starts_with('.') && file_name.ends_with(kTemporarySuffix);
}

std::size_t remove_download_temporaries(const fs::path& root) {
  std::size_t removed = 0;
  base::walk_tree(root, [&](const fs::path& path, const struct stat& st) {
    if (S_ISREG(st.st_mode) && is_download_temporary(path.filename().string()) &&
        !is_own_temporary(path)) {
      base::remove_quietly(path);
      ++removed;
    }
    return base::Into::Descend;
  });
  return removed;
}

}  // namespace tv

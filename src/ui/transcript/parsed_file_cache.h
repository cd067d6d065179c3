#pragma once
// Parses of files kept while the file stays the same. The transcript view is
// drawn again on every render of the root (about 30 a second while a video
// plays); reading and parsing a two-hour transcript each time would cost
// more than the whole rest of the frame. An entry is reused only while the
// file's size, modification time and inode are those it was read with.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/file_stamp.h"

namespace tv {

template <class T>
class ParsedFileCache {
 public:
  using Load = std::function<std::shared_ptr<const T>(const std::filesystem::path&)>;

  explicit ParsedFileCache(std::size_t capacity) : capacity_(capacity) {}

  // The cached parse of `path` when its stamp is unchanged, else `load`'s.
  // A path with nothing behind it is loaded every time and never kept. The stamp is taken before the read: a file replaced meanwhile has
  // a newer stamp than the one kept, so the next call reads it again.
  std::shared_ptr<const T> get(const std::filesystem::path& path, const Load& load) {
    const std::optional<base::FileStamp> stamp = base::file_stamp(path);
    if (!stamp) return load(path);
    {
      std::lock_guard lk(mu_);
      for (const Entry& e : entries_)
        if (e.path == path && e.stamp == *stamp) return e.value;
    }
    std::shared_ptr<const T> value = load(path);
    std::lock_guard lk(mu_);
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
    entries_.push_back({path, *stamp, value});
    while (entries_.size() > capacity_) entries_.pop_front();
    return value;
  }

 private:
  struct Entry {
    std::filesystem::path path;
    base::FileStamp stamp;
    std::shared_ptr<const T> value;
  };
  std::size_t capacity_;
  std::mutex mu_;
  std::deque<Entry> entries_;
};

}  // namespace tv

#include "app/record_file.h"

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/workspaces.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {

namespace {

// What this process last wrote to each record file, by a hash of the text. A
// file that still holds exactly that text is the program's own, so the next
// save need not parse it again to know it is sound: an editor saving a large
// record on every keystroke would otherwise read it back whole each time.
class LastWritten {
 public:
  bool holds(const std::filesystem::path& path, std::string_view stored) {
    std::lock_guard lock(mu_);
    const auto it = hashes_.find(path.string());
    return it != hashes_.end() && it->second == hash(stored);
  }
  void remember(const std::filesystem::path& path, std::string_view text) {
    std::lock_guard lock(mu_);
    hashes_[path.string()] = hash(text);
  }
  void forget(const std::filesystem::path& path) {
    std::lock_guard lock(mu_);
    hashes_.erase(path.string());
  }

 private:
  static std::size_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
  std::mutex mu_;
  std::unordered_map<std::string, std::size_t> hashes_;
};

LastWritten& last_written() {
  // Never destroyed: detached jobs may still save while the process exits.
  static auto* written = new LastWritten;
  return *written;
}

}  // namespace

base::Status save_record_file(const std::filesystem::path& path, std::string_view text,
                              const ReadableCheck& readable, std::optional<mode_t> mode,
                              base::Durability durability) {
  auto stored = base::read_file(path);
  const bool damaged = stored.ok() ? !last_written().holds(path, *stored) && !readable(*stored)
                                   : base::is_oversized_file(stored.error());
  // A damaged file may be the only copy of what the user had: when it cannot
  // be kept aside, it is not replaced either.
  if (damaged && !base::keep_damaged_aside(path))
    return base::Error("write " + path.string(),
                       base::Error("the damaged file could not be kept aside"));
  auto written = base::atomic_write(path, text, mode, durability);
  if (written.ok())
    last_written().remember(path, text);
  else
    last_written().forget(path);
  return written;
}

void remove_stale_record_temporaries() {
  auto root = app_support_dir();
  if (!root.ok()) return;
  if (const std::size_t n = base::remove_stale_temporaries(*root))
    base::diag("storage", "removed {} temporary file(s) left by interrupted writes", n);
}

bool is_json_text(std::string_view stored) {
  return base::json::parse(stored).ok();
}

}  // namespace tv

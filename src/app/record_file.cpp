#include "app/record_file.h"

#include "app/workspaces.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {

base::Status save_record_file(const std::filesystem::path& path, std::string_view text,
                              const ReadableCheck& readable, std::optional<mode_t> mode) {
  auto stored = base::read_file(path);
  const bool damaged = stored.ok() ? !readable(*stored) : base::is_oversized_file(stored.error());
  // A damaged file may be the only copy of what the user had: when it cannot
  // be kept aside, it is not replaced either.
  if (damaged && !base::keep_damaged_aside(path))
    return base::Error("write " + path.string(),
                       base::Error("the damaged file could not be kept aside"));
  return base::atomic_write(path, text, mode);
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

#include "app/record_file.h"

#include "base/fs.h"
#include "base/json.h"

namespace tv {

base::Status save_record_file(const std::filesystem::path& path, std::string_view text,
                              const ReadableCheck& readable, std::optional<mode_t> mode) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    auto stored = base::read_file(path);
    if (stored.ok() && !readable(*stored)) base::keep_damaged_aside(path);
  }
  return base::atomic_write(path, text, mode);
}

bool is_json_text(std::string_view stored) {
  return base::json::parse(stored).ok();
}

}  // namespace tv

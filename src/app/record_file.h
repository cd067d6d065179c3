#pragma once
// Saving a record file: atomically, and without losing a damaged file that the
// reader could not make sense of (it is kept aside before it is overwritten).

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace tv {

// True when the stored text is something the record's reader accepts.
using ReadableCheck = std::function<bool(std::string_view stored)>;

// Keeps the current file aside when it exists and `readable` rejects it, then
// replaces it atomically with `text`. Errors: "write {path}".
base::Status save_record_file(const std::filesystem::path& path, std::string_view text,
                              const ReadableCheck& readable,
                              std::optional<mode_t> mode = std::nullopt);

// A check for files that only need to be well-formed JSON.
bool is_json_text(std::string_view stored);

}  // namespace tv

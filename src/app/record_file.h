#pragma once
// Saving a record file: atomically, and without losing a damaged file that the
// reader could not make sense of (it is kept aside before it is overwritten).

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"

namespace tv {

// True when the stored text is something the record's reader accepts.
using ReadableCheck = std::function<bool(std::string_view stored)>;

// Keeps the current file aside when `readable` rejects it or it is too large
// to be read as a record, then replaces it atomically with `text`. A damaged
// file that cannot be kept aside is left in place. Errors: "write {path}".
base::Status save_record_file(const std::filesystem::path& path, std::string_view text,
                              const ReadableCheck& readable,
                              std::optional<mode_t> mode = std::nullopt,
                              base::Durability durability = base::Durability::Flushed);

// A check for files that only need to be well-formed JSON.
bool is_json_text(std::string_view stored);

// Removes the temporaries that writes killed more than ten minutes ago left
// anywhere in the application-support folder. Walks the whole folder: run it
// on a background thread at start-up, never on the UI thread.
void remove_stale_record_temporaries();

}  // namespace tv

#pragma once
// `user-preferences.json`, the app-wide preference file that several writers
// share: the sidebar and quota saves on the UI thread, workspace switches made
// by sign-in or sync on others, the start-up migration. Each changes its own
// keys and keeps the rest, so each must read, change and write the file with
// no other save in between, or the later write brings back the older file and
// drops the earlier change (a lost switch reopens a deleted workspace). Only
// one instance of the program runs per home (the instance lock), so a lock
// within the process is enough.

#include <filesystem>
#include <functional>
#include <string_view>

#include "app/record_file.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

// The file as a free JSON value: an empty object when missing or damaged.
base::json::Json read_user_prefs_value();

// Hands the preferences to `change` as an object (a missing, damaged or
// non-object file gives an empty one, and is kept aside when replaced) and
// writes the result back, every key sorted, unless `change` returns false.
// The whole of it holds one lock for the process: `change` must not save
// preferences itself.
using UserPrefsChange = std::function<bool(base::json::Json& prefs)>;
base::Status update_user_prefs(const UserPrefsChange& change);

// Replaces the whole file with `text`, under the same lock, for a save that
// owns every key.
base::Status replace_user_prefs_text(std::string_view text, const ReadableCheck& readable);

// Where the file is (the application-support folder is made if missing).
base::Result<std::filesystem::path> user_prefs_path();

}  // namespace tv

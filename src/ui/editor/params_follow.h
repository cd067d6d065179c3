#pragma once
// The editor follows its clip's params.json while sync writes it: another
// device's change is shown at once, and when it meets an edit made here
// that is not on disk yet, the user picks which to keep.

#include <memory>

#include "reactive/async/task.h"
#include "reactive/element.h"
#include "ui/editor/editor_state.h"
#include "ui/editor/params_file.h"

namespace tv {

// How often the editor looks whether sync changed files.
inline constexpr std::int64_t kParamsFollowMs = 500;

// Runs for the editor's life: after each change sync reports (and whenever
// a save was held back) it reads the file off the window's thread and takes
// or asks.
rx::Task<void> run_params_follow(EditorShared shared);

// The question while both changes wait; nothing otherwise.
rx::El params_conflict_dialog(const EditorShared& shared);

}  // namespace tv

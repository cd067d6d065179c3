#pragma once
// Imports that ended on a failure while a stage stays pending. The stage is
// left pending on purpose, so the next launch (or the user's Retry) runs it
// again; until then the import is over: it no longer counts as importing,
// its row says why, and sync no longer holds the video back. Kept for this
// run of the program only: at the next launch the stage runs again and says
// anew how it went.

#include <filesystem>
#include <optional>
#include <string>

namespace tv {

// Each takes a path to the video file (or any path directly inside the
// video's folder).

// The run of a stage ended without doing its work; `reason` is what the
// user is shown.
void note_import_ended(const std::filesystem::path& video, std::string reason);

// A new run of a stage begins: the import is running again.
void clear_import_ended(const std::filesystem::path& video);

// Why the video's import ended, while it stays ended.
std::optional<std::string> import_ended_reason(const std::filesystem::path& video);

}  // namespace tv

#pragma once
// What the import dialog does with the one file the user picked: an image or
// audio file goes into its library, anything else is imported as a video.

#include <filesystem>
#include <optional>

#include "base/error.h"

namespace tv {

enum class PickedKind { image, audio, video };

// By the lower-cased extension; unknown ones (tif, none) count as video.
PickedKind picked_kind(const std::filesystem::path& picked);

// Imports the picked file and writes its outcome line. Returns the path to
// open as the current video: the library copy, or the picked file itself when
// the copy failed; nothing for images, audio, and for anything that is not a
// regular file (a FIFO would hang whatever reads it next). A video the stages
// could not read (empty, or with no video stream that decodes) is refused
// before it gets a folder: the error's message is for the user. Blocks: run
// it on the blocking pool, never on the UI loop.
base::Result<std::optional<std::filesystem::path>> import_picked_path(
    const std::filesystem::path& picked);

}  // namespace tv

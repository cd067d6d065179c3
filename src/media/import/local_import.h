#pragma once
// Copying a file the user picked into the workspace: a video into its own
// UUID folder of the video library, an audio file into the audio library.
// Both block on the copy: run them off the UI loop.

#include <filesystem>

#include "base/error.h"

namespace tv {

// The library path of the video: `src` itself when it already lies in
// `original-videos`, the earlier copy when one with the same file name and
// size is there, else a new `<uuid>/<uuid>.<ext as written>` with its
// `info.json` (default import status) and cover. A failed copy or
// `info.json` write removes the folder it made. Errors: "source path has no
// filename", "not a regular file: {}", "mkdir {}", "UUID collision at {}",
// "fallback copy {} -> {}", the write's error.
base::Result<std::filesystem::path> import_local_video(const std::filesystem::path& src);

// The new `<uuid>.<ext lower-cased>` in the audio folder, with its sidecar
// seeded (title: the source's stem); a sidecar failure is only logged, a
// failed copy leaves nothing behind. Errors: "not a regular file: {}", the
// folder's error, "fallback copy {} -> {}".
base::Result<std::filesystem::path> import_audio_file(const std::filesystem::path& src);

}  // namespace tv

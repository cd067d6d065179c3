#pragma once
// What tells one version of a video file from the next at the same path, as
// text a record can keep: its size and modification time to the nanosecond.
// A trim or a crop rewrites the file, a download finishes it and a sync
// fetches it anew; each moves one of the two. The time is this machine's own,
// so the text means nothing on another.

#include <filesystem>
#include <optional>
#include <string>

namespace tv {

// "{size}:{seconds}.{nanoseconds}" of what is at `video` (links followed);
// nothing when there is nothing.
std::optional<std::string> video_file_identity(const std::filesystem::path& video);

}  // namespace tv

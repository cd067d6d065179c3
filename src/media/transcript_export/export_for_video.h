#pragma once
// Gathering a video's export from its files at the moment of the export.

#include <filesystem>
#include <optional>

#include "media/transcript_export/transcript_export.h"

namespace tv {

// The transcript, speaker names and record of `video` as an export; nothing
// when transcript.json is missing, unreadable, not JSON or holds no
// paragraphs (the transcript view then shows no export menu).
std::optional<TranscriptExport> transcript_export_for_video(const std::filesystem::path& video);

}  // namespace tv

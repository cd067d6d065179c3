#pragma once
// The six import stages of a video, kept in its info.json so that a quit or a
// crash never loses where an import stood.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "media/library/video_info.h"

namespace tv {

enum class ImportStage : std::uint8_t { Downloading, Scenes, Faces, Transcribing, Clips, ClipTitles };

// The stage's name in diagnostic lines ("Downloading", "ClipTitles", ...).
std::string_view import_stage_name(ImportStage stage);

// The selected stage's status inside `status`.
StepStatus& stage_status(ImportStatus& status, ImportStage stage);
const StepStatus& stage_status(const ImportStatus& status, ImportStage stage);

// The import stages of the video whose folder holds `path_in_folder`; without
// a readable record, `downloading` done and the rest pending. Never fails.
ImportStatus read_import_status(const std::filesystem::path& path_in_folder);

// True while any import stage of the video in `video_folder` (a folder of
// "original-videos", named by the video's id) is still pending and the
// import has not ended on a failure.
bool import_still_running(const std::filesystem::path& video_folder);

// Stores one stage's status, leaving the rest of the record as it is (under
// the record's lock, so concurrent stages never undo one another). Creates no
// record: without one it only says so on stderr, as it does a failed write.
void set_import_stage(const std::filesystem::path& video_path, ImportStage stage,
                      StepStatus status);

}  // namespace tv

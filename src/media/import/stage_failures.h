#pragma once
// Import stages that fail for the file itself. A stage that failed is left
// pending, so every launch would run it again and fail again; once the same
// stage has failed twice for the same file, the launch leaves the video alone
// and the Imports view says why, until the user removes the video or the file
// changes (a trim or a crop writes a new one).

#include <filesystem>
#include <optional>
#include <string>

#include "media/import_status.h"

namespace tv {

struct StageFailure {
  ImportStage stage = ImportStage::Scenes;
  int count = 0;      // failed runs of this stage for this file, in a row
  std::string error;  // the last run's, with its causes
  bool operator==(const StageFailure&) const = default;
};

// After this many failed runs of one stage for one file it is not run again.
inline constexpr int kStageRunsBeforeGivingUp = 2;

// Counts a failed run of `stage` for the video's file as it is now: one more
// after a failure of the same stage for the same file, else the first. Kept
// in the video's metadata folder; a failure to keep it is only logged.
void note_stage_failure(const std::filesystem::path& video, ImportStage stage,
                        const std::string& error);

// The failure of the video's file as it is now; none when the last failure
// was for another file, or there was none.
std::optional<StageFailure> stage_failure(const std::filesystem::path& video);

// True when the stage that failed has failed often enough not to run again.
bool gave_up(const std::optional<StageFailure>& failure);

// The user-facing line for a failure the launch gave up on.
std::string gave_up_text(const StageFailure& failure);

}  // namespace tv

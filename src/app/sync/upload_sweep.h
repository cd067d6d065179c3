#pragma once
// The upload half of workspace sync: one pass over a workspace folder that
// sends every file changed since it was last recorded, records it and
// reports it as a cloud row.

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace tv {

struct SweepOutcome {
  // False when something is left for the next pass: the pass was gated by a
  // pull, a file failed to go up, changed while it went up, or got no
  // address, or part of the folder could not be read. The worker stays
  // dirty and sweeps again after its pause.
  bool complete = true;
};

// Errors (the pass ends; finished batches stay recorded): "not signed in",
// the request wrapper's, "presign <status>: <body>", "parse presign response".
base::Result<SweepOutcome> upload_sweep(std::string_view workspace_id,
                                        const std::filesystem::path& workspace_folder);

// Files of every workspace on this computer that are not in the cloud as
// they are now: never uploaded, changed since, held back with a video still
// importing, or sent but not yet reported (the report on its way, or refused
// and waiting to be sent again: the cloud lists no row for them). A log-out
// deletes them for good. Walks the disk: never on the window's thread.
std::uint64_t files_not_in_cloud();

// Whether the video of a folder under "original-videos" is still being
// imported; its files wait until it is done. Installed at start-up by the
// layer that reads import records; without it nothing is held back.
using ImportRunningCheck = std::function<bool(const std::filesystem::path& video_folder)>;
void set_import_running_check(ImportRunningCheck check);

// Called after a pass that uploaded files (eviction, once it exists).
void set_after_upload_pass(std::function<void()> hook);

}  // namespace tv

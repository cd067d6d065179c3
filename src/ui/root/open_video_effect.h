#pragma once
// What opening a video starts in the root: its transcription while a stage
// is pending, and its scene state (a cached report, a new analysis, or the
// analysis already running for it), with the tasks that carry their progress
// into the root's cells. Runs after the first render and on every change of
// `open_video`.

#include <cstdint>

#include "clips/import/open_video_pipeline.h"
#include "reactive/runtime.h"
#include "ui/root/root_cells.h"

namespace tv {

// How often the scene state follows an analysis that was already running
// when its video was opened (started by the launch resume, say).
inline constexpr std::int64_t kRunningAnalysisPollMs = 500;

// Shows `video`'s stored scene report in the scene state while it is the open
// video (nothing stored: no facts). Called when an analysis this pipeline
// did not start ends, such as the re-import after a trim or crop, so the
// player's duration and frame size follow the replaced file.
void show_stored_scenes(const RootCells& c, const std::filesystem::path& video);

// The banner is shown when the clips are made, unless the analysis still
// runs then: with a quick transcription (a model server) the analysis ends
// last, and its end shows the banner on the same conditions instead. An
// import left with a stage pending, or ended on a failure, is not finished.
void announce_if_import_finished(const RootCells& c, const std::filesystem::path& video);

void use_open_video_pipeline(rx::Cx& cx, const RootCells& cells,
                             TranscribeJob transcribe = default_transcribe_job());

}  // namespace tv

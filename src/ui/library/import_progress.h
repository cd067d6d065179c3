#pragma once
// The root's progress cells in the shape `build_import_steps` reads, for the
// video cards and the Imports view.

#include <filesystem>
#include <vector>

#include "ui/root/root_cells.h"
#include "ui/widgets/import_steps.h"

namespace tv {

// Reads (and so subscribes to) the progress cells.
PipelineProgress pipeline_progress(const RootCells& cells);

// The rows for one library video; `is_open` says whether it is the open
// video, whose live scene analysis the root keeps apart.
std::vector<ImportStep> video_import_steps(const RootCells& cells, const LibraryVideo& video,
                                           bool is_open, const PipelineProgress& progress);

}  // namespace tv

#pragma once
// The Imports view: every running link download and every library video whose
// import has a stage still pending, each as a card with its progress rows and
// a cancel button, under the "Import finished" banner when one is pending.
// A plain function of the root's cells; its actions stop the video's jobs
// before removing anything, so no job writes into a folder being removed, and
// leave the waiting and the removal to the blocking pool: a cancelled card
// goes at once, its folder once the job has ended.

#include <filesystem>
#include <string>
#include <vector>

#include "clips/import/link_import_cells.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

// The root's running link imports as the view's rows. The root still keeps
// them in its first, smaller shape; the row's path is the import's id.
std::vector<ActiveDownload> running_downloads(const RootCells& cells);

rx::El imports_pane(const RootCells& cells);

void cancel_download(const RootCells& cells, const std::string& video_path);
void cancel_import(const RootCells& cells, const std::filesystem::path& video);
void open_finished_video(const RootCells& cells, const std::filesystem::path& video);

}  // namespace tv

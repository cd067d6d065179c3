#pragma once
// The Imports view: every running link download and every library video whose
// import has a stage still pending, each as a card with its progress rows and
// a cancel button, under the "Import finished" banner when one is pending.
// A plain function of the root's cells; its actions stop the video's jobs
// before removing anything, so no job writes into a folder being removed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

// One running link download as the view reads it.
struct DownloadTask {
  std::optional<double> fraction;
  std::optional<std::uint64_t> bytes_done;
  std::optional<std::uint64_t> bytes_total;
  std::string video_path;  // identifies the download for cancelling
  std::string source_url;
  std::string title;
  std::optional<std::string> range_label;
};

// The root's running link imports as download rows.
std::vector<DownloadTask> running_downloads(const RootCells& cells);

rx::El imports_pane(const RootCells& cells);

void cancel_download(const RootCells& cells, const std::string& video_path);
void cancel_import(const RootCells& cells, const std::filesystem::path& video);
void open_finished_video(const RootCells& cells, const std::filesystem::path& video);

}  // namespace tv

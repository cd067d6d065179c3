/*
 * Records a running render as an empty file in the clip's folder, named after the export format.
 * All three operations build the path the same way, so marking, clearing and looking up agree, and
 * formats do not disturb each other.
 */
#include "clips/render_marks.h"

#include <optional>

#include "base/fs.h"
#include "base/log.h"
#include "media/library/folders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Yields nothing when the clip's folder cannot be resolved; the callers then write or remove
// nothing and report no mark.
std::optional<fs::path> mark_path(std::string_view video_uuid, std::string_view clip_uuid, ExportFormat format) {
  auto folder = clip_dir_path(video_uuid, clip_uuid);
  if (!folder) return std::nullopt;
  return *folder / (".render-" + std::string(export_format_name(format)) + ".running");
}

}  // namespace

void mark_render_running(std::string_view video_uuid, std::string_view clip_uuid, ExportFormat format) {
  const auto path = mark_path(video_uuid, clip_uuid, format);
  if (!path) return;
  if (auto written = base::atomic_write(*path, ""); !written)
    base::diag("render", "render mark err: {}", written.error().chain());
}

void clear_render_mark(std::string_view video_uuid, std::string_view clip_uuid, ExportFormat format) {
  const auto path = mark_path(video_uuid, clip_uuid, format);
  std::error_code ec;
  // The error code overload does not throw, and a mark that is already gone is no error.
  if (path) fs::remove(*path, ec);
}

bool render_mark_left(std::string_view video_uuid, std::string_view clip_uuid, ExportFormat format) {
  const auto path = mark_path(video_uuid, clip_uuid, format);
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

}  // namespace tv

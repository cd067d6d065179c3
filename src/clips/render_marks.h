#pragma once
// A mark in the clip's folder for each format whose render runs: removed when
// the render ends here (done, failed or cancelled by the user), so one found
// at the next start is a render the quit or a crash cut off. The mark is a
// hidden file, which sync leaves alone: another computer never saw the render.

#include <string_view>

#include "clips/export_format.h"

namespace tv {

// Failures are only logged: the render runs either way.
void mark_render_running(std::string_view video_uuid, std::string_view clip_uuid, ExportFormat format);
void clear_render_mark(std::string_view video_uuid, std::string_view clip_uuid, ExportFormat format);

// True while a mark of the format is in the clip's folder.
bool render_mark_left(std::string_view video_uuid, std::string_view clip_uuid, ExportFormat format);

}  // namespace tv

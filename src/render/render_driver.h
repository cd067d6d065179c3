#pragma once
// The render driver: one clip into one exported MP4 file in one format. The
// cut and the overlay pass run at once on two threads; the merge lays the
// overlay over the cut footage into the clip folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "render/render_job.h"
#include "render/segments.h"

namespace tv::render {

// Runs one render to its end on the calling thread. Everything it has to say
// goes over the job's progress channel (closed after the last message) and
// to the diagnostics.
void render_clip_export(RenderJob job);

// Makes sure a source file is on this disk before it is read. The workspace
// sync installs the cloud download here; until then a missing file fails.
using SourceFetcher = std::function<base::Status(const std::filesystem::path&)>;
void set_source_fetcher(SourceFetcher fetcher);
// Runs the installed fetcher: success when the file is (now) on this disk.
base::Status fetch_file_local(const std::filesystem::path& path);

// ------------------------------------------------------------ the pieces

struct ClipWindow {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// The parameters' trim when set, else the clip's own span; at least 1 ms.
ClipWindow clip_window(const Clip& clip, const ClipParameters& params);

// The title (or uuid) with every non-alphanumeric character turned into "-",
// dashes trimmed, at most 60 characters; the uuid's first 8 when empty.
std::string clip_log_label(const Clip& clip);

// Subtitle words moved onto the output timeline where the kept spans follow
// each other without gaps. Words starting in a removed gap are dropped, and so
// are lines left without words.
std::vector<SubtitleLine> lines_on_output_timeline(const std::vector<SubtitleLine>& lines,
                                                   const std::vector<KeptSegment>& kept);

// ceil((kept + outro) / 1000 × 30).
std::uint64_t overlay_frame_count(std::int64_t kept_ms, std::int64_t outro_ms);

// The outro's length when it is enabled and positive, else 0.
std::int64_t outro_length_ms(const OutroSpec& outro);

// How long the export of the window [start, end) lasts: the kept spans when
// silences are skipped, else the whole window, and the outro.
std::int64_t export_length_ms(const ClipParameters& params, const std::vector<SubtitleLine>& lines,
                              std::int64_t window_start, std::int64_t window_end);

// "export-9x16-1700000000.mp4".
std::string export_file_name(ExportFormat format, std::int64_t unix_secs);

// The merge's ffmpeg arguments (without the program).
std::vector<std::string> merge_arguments(const std::filesystem::path& base,
                                         const std::filesystem::path& overlay,
                                         const std::filesystem::path& out);

// The hidden sibling the merge writes before it is renamed into place, so a
// failed or cancelled merge never leaves a partial export where the share step
// and the sync would take it for a finished one.
std::filesystem::path merge_temp_path(const std::filesystem::path& export_path);

// render-cache/<clip uuid>/<format key> under the application-support folder
// (the system's temporary folder when that cannot be resolved).
std::filesystem::path render_cache_dir(const std::string& clip_uuid, ExportFormat format);

}  // namespace tv::render

#pragma once
// Starting, following and cancelling the render of one clip in one format.
//
// Running renders live in a process-wide registry keyed by clip and format,
// not in the screen that started them: a render whose screen went away still
// records its export, and a screen that comes back re-attaches to its
// progress. Only one render of a clip and format runs at a time, since two
// would share one cache folder.
//
// Listeners are called on the render's watcher thread (or the blocking pool
// for downloads); a UI hands the status over to its own thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "clips/subtitles_file.h"
#include "render/format_status.h"
#include "render/render_progress.h"

namespace tv::render {

using StatusListener = std::function<void(const FormatRenderStatus&)>;

struct RenderRequest {
  Clip clip;
  std::filesystem::path source_path;
  ClipParameters params;  // the clip's parameters; the format is set here
  ExportFormat format = ExportFormat::Horizontal;
  bool debug_timing = false;
  // The subtitles to burn in as the editor shows them: a translation's lines,
  // edits not yet on disk included. None reads the clip's untranslated file.
  std::optional<SubtitlesFile> subtitles = std::nullopt;
  // The code of their language ("es"), which the export's record keeps; none
  // when it is not known.
  std::optional<std::string> language = std::nullopt;
};

inline constexpr std::string_view kAlreadyRendering = "This format is already rendering.";

// Starts the render on the blocking pool and its watcher. `listener` (may be
// empty) gets Cutting at once and every later status. While a render of the
// same clip and format runs, nothing starts and the error kAlreadyRendering
// comes back; the running render keeps its status (attach to follow it).
// `listener_id`, when given, gets the listener's id for detach_render_listener
// (a screen that goes away mid-render stops listening without cancelling).
base::Status start_format_render(RenderRequest request, StatusListener listener = {},
                                 std::uint64_t* listener_id = nullptr);

// Follows a render's progress to its end, records a finished export (with
// its subtitles' `language`) in the clip's exports.json and reports every
// status. Used by start_format_render; exposed for tests that drive a
// channel by hand.
void watch_render_progress(const std::string& video_uuid, const std::string& clip_uuid,
                           ExportFormat format, const std::optional<std::string>& language,
                           ProgressSender receiver, const StatusListener& on_status);

// The status of a running render of the clip and format, if one runs.
std::optional<FormatRenderStatus> running_render_status(const std::string& clip_uuid,
                                                        ExportFormat format);

// Listens to a running render: `listener` gets its current status at once and
// every change until it ends. 0 when nothing runs.
std::uint64_t attach_render_listener(const std::string& clip_uuid, ExportFormat format,
                                     StatusListener listener);
void detach_render_listener(std::uint64_t id);

// Sets the cancel flag of the running render of the clip and format; nothing
// when none runs.
void cancel_format_render(const std::string& clip_uuid, ExportFormat format);

// Raises the cancel flag of every running render and waits, at most `bound`,
// until none runs (signing out wipes the folders they write). False when the
// bound passed first.
bool cancel_all_renders(std::chrono::milliseconds bound);

// True while any render runs (quitting would stop it).
bool any_render_running();

// For a quit: stops every render as cancel_all_renders does, but leaves their
// marks (clips/render_marks.h), so that the next start shows them as
// interrupted.
bool stop_renders_for_quit(std::chrono::milliseconds bound);

// Blocks until no render of the clip and format runs (tests, shutdown).
void wait_for_render(const std::string& clip_uuid, ExportFormat format);

// Fetches a past export that is only in the cloud (through the same fetcher
// as render sources), on the blocking pool; reports Done or Failed.
void download_cloud_export(std::filesystem::path path, ExportFormat format,
                           StatusListener on_status);

// Shows the file selected in the file manager (the freedesktop FileManager1
// call, else the folder opened); waits for the request and ignores failures.
void reveal_in_finder(const std::filesystem::path& path);

}  // namespace tv::render

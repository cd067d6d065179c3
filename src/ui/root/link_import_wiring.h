#pragma once
// The root's side of link imports and of the spoken-language question: the
// callbacks the import dialog is handed, the task that mirrors one import's
// events into the root's cells, and the forwarder of language questions from
// transcription workers. Tasks start in the root's own scope (`cells.root_tasks`),
// so they outlive the dialog that started them and end with the window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/sender.h"
#include "media/import/import_events.h"
#include "media/library/video_info.h"
#include "reactive/async/channel.h"
#include "reactive/async/task.h"
#include "ui/root/root_cells.h"

namespace tv {

// The blocking side of one link import; the real one runs `run_link_import`
// on the blocking pool, tests script the events.
using LinkImportWorker = std::function<void(std::string link, std::optional<DownloadSection>,
                                            base::Sender<ImportEvent>)>;
LinkImportWorker real_link_import_worker();

// Switches to the Imports view, clears the last import error, adds the
// link's row, and starts the worker and the task that follows it.
void start_link_import_from_dialog(const RootCells& cells, const std::string& link,
                                   const std::optional<DownloadSection>& section,
                                   const LinkImportWorker& worker = real_link_import_worker());

// Opens a freshly imported video, paused at 0: on the Transcript view when no
// stage is pending, else on the Imports view.
void open_imported_video(const RootCells& cells, const std::filesystem::path& video);

// Applies one import's events to `pending_imports`, `live_duration_request`
// and `import_error` until Finished, Failed or the worker's end.
rx::Task<void> follow_link_import(std::string link, rx::Channel<ImportEvent> events,
                                  RootCells cells);

// Installs the process-wide language-question channel once and forwards each
// question into `language_request`, replacing (and so answering "no answer"
// to) one still open. A second root in the same process forwards nothing.
void use_language_forwarder(rx::Cx& cx, const RootCells& cells);

}  // namespace tv

/*
 * Applies the messages of the open video's background jobs to the values the window shows.
 * Progress and clip events are stored with their video's path, so a late message about one video
 * does not clear what belongs to another. The end of clip generation also decides whether the
 * import as a whole can be announced as finished.
 */
#include "clips/import/pipeline_cells.h"

#include "base/log.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"

namespace tv {

namespace fs = std::filesystem;

void on_transcription_progress(PipelineCells& cells, const TranscribeProgress& message) {
  if (message.fraction) {
    cells.transcription_progress = std::make_pair(message.video_path, *message.fraction);
  } else {
    clear_if_names(cells.transcription_progress, message.video_path);
  }
}

bool on_clip_generation_event(PipelineCells& cells, const fs::path& video, ClipGenEvent event) {
  const bool done = std::holds_alternative<clip_gen::ClipsDone>(event);
  if (done && cells.current_view == kImportsView) {
    // Work on a different video does not hold the banner back; only a cell naming this one does.
    const bool analysing = cells.analysis_progress && cells.analysis_progress->video.compare(video) == 0;
    const bool transcribing =
        cells.transcription_progress && cells.transcription_progress->first.compare(video) == 0;
    // A title that failed keeps the import on its row, saying so.
    const bool complete = !read_import_status(video).any_pending() && !import_ended_reason(video);
    base::diag("import-done",
               "clipgen Done for {} — analyzing_same={} transcribing_same={} status_complete={}",
               video.string(), analysing, transcribing, complete);
    if (!analysing && !transcribing && complete) cells.import_finished_banner = video;
  }
  // Worked out before the event is moved into its cell, since a moved-from event should not be
  // examined.
  const bool final = done || std::holds_alternative<clip_gen::Failed>(event);
  cells.clip_generation_event = std::make_pair(video, std::move(event));
  return final;
}

void clear_clip_event_of(PipelineCells& cells, const fs::path& video) {
  // If another video's event has taken the cell during the caller's pause, it stays.
  clear_if_names(cells.clip_generation_event, video);
}

void on_language_request(PipelineCells& cells, LanguageRequest request) {
  cells.language_request.reset();
  cells.language_request.emplace(std::move(request));
}

}  // namespace tv

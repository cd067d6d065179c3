#include "clips/import/open_video_pipeline.h"

#include <thread>

#include "clips/autogen/import_jobs.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"
#include "media/jobs.h"

namespace tv {

TranscribeJob default_transcribe_job() { return transcribe_new_import; }

OpenVideoStart start_open_video_pipeline(const std::filesystem::path& video,
                                         base::Sender<TranscribeProgress> transcription,
                                         base::Sender<VideoClipGenEvent> clip_events,
                                         base::Sender<AnalysisEvent> analysis,
                                         const TranscribeJob& transcribe) {
  OpenVideoStart started;
  // Reopening a video whose transcription runs would only start a thread
  // that the job registry turns away at once. An import that ended on a
  // failure waits for its row's Retry: run again unasked, it would take the
  // failure off the row the user is reading.
  if (read_import_status(video).any_pending() && !import_ended_reason(video) &&
      !JobRegistry::global().running(video, JobKind::Transcription)) {
    std::thread(transcribe, video, std::move(transcription), ClipGenReporter(video, std::move(clip_events)))
        .detach();
    started.transcription_started = true;
  }
  started.analysis = start_import_analysis(video, std::move(analysis));
  return started;
}

}  // namespace tv

#pragma once
// What opening a video in the window starts: the transcription job while any
// stage is pending, and the scene report (cached, or a new analysis). A video
// whose jobs already run starts nothing new: the screens follow the running
// ones (`running_analysis_progress`, then the stored report).

#include <filesystem>
#include <functional>

#include "base/sender.h"
#include "clips/autogen/clip_gen_event.h"
#include "media/analysis/analysis_jobs.h"
#include "media/transcribe/transcribe_job.h"

namespace tv {

struct OpenVideoStart {
  bool transcription_started = false;
  AnalysisLaunch analysis{AnalysisStart::CacheHit, nullptr};
};

// The transcription job's body; tests put a recorder in its place.
using TranscribeJob =
    std::function<void(std::filesystem::path, base::Sender<TranscribeProgress>, ClipGenReporter)>;
TranscribeJob default_transcribe_job();

OpenVideoStart start_open_video_pipeline(const std::filesystem::path& video,
                                         base::Sender<TranscribeProgress> transcription,
                                         base::Sender<VideoClipGenEvent> clip_events,
                                         base::Sender<AnalysisEvent> analysis,
                                         const TranscribeJob& transcribe = default_transcribe_job());

}  // namespace tv

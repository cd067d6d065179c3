#pragma once
// Starting a video's scene and face analysis as a registered job: at most one
// runs per video, its cancel flag is the registry's (so deleting or
// re-importing the video stops it), and its latest progress stays readable
// for a screen that finds it already running.

#include <filesystem>
#include <optional>

#include "media/analysis/scene_detection.h"
#include "media/jobs.h"
#include "base/sender.h"

namespace tv {

enum class AnalysisStart {
  CacheHit,        // a valid report was there; the stages were set from it
  Started,         // a new analysis thread runs and reports to the sender
  AlreadyRunning,  // another analysis of the video runs; follow it instead
};

struct AnalysisLaunch {
  AnalysisStart outcome;
  CancelFlag cancel;  // the started job's flag, for its AnalysisReceiver
};

// For a newly opened video with pending stages: a valid scene report sets the
// scenes stage done (and faces done when the report is complete) with the
// line "[scenes] cache hit: {S} scenes, {F} with faces"; without one a
// detached thread runs `detect_scenes_and_faces` into `events`.
AnalysisLaunch start_import_analysis(const std::filesystem::path& video,
                                     base::Sender<AnalysisEvent> events);

// Runs `resume_scene_analysis` as the video's analysis job on the calling
// thread; false (nothing run) when an analysis of the video already runs.
bool run_resume_analysis_job(const std::filesystem::path& video,
                             base::Sender<AnalysisProgress> progress);

// The latest progress of the analysis running for the video, nothing when
// none runs. A screen that found the analysis already running polls this,
// then reads the scene report once it is gone.
std::optional<AnalysisProgress> running_analysis_progress(const std::filesystem::path& video);

}  // namespace tv

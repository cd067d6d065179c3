#pragma once
// The receiving end of a new import's analysis: what the application root
// does with each event of `detect_scenes_and_faces`, kept here without any UI
// so the root only copies the resulting progress into its signals.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "media/analysis/scene_detection.h"
#include "media/jobs.h"

namespace tv {

// The analysis state the video cards show: phase 0 scenes, 1 faces, 2 neither.
struct LiveAnalysis {
  std::filesystem::path video;
  std::uint8_t phase = 2;
  double fraction = 0.0;
};

class AnalysisReceiver {
 public:
  // `cancel` is the analysis job's flag: once it is raised (the video is
  // deleted or re-imported) the receiver stores nothing more, as the results
  // describe a file that is gone.
  explicit AnalysisReceiver(std::filesystem::path video, CancelFlag cancel = nullptr);

  // Handles one event in order: logs it, starts the partial save of detected
  // scenes, writes the final report and sets the import stages, or marks the
  // running phase skipped on failure. Returns the progress to show in
  // `analysis_progress` when the event changes it.
  std::optional<AnalysisProgress> handle(AnalysisEvent event);

  const LiveAnalysis& live() const { return live_; }

 private:
  bool cancelled() const { return cancel_ && cancel_->load(); }

  std::filesystem::path video_;
  CancelFlag cancel_;
  AnalysisPhase phase_ = AnalysisPhase::Scenes;
  std::vector<Scene> kept_scenes_;
  double kept_duration_ = 0.0;
  LiveAnalysis live_;
};

// Thread body: the partial save of freshly detected scenes, its failure
// logged as "[scenes] partial save err: ...".
void run_partial_scene_save(std::filesystem::path video, std::vector<Scene> scenes,
                            double duration, CancelFlag cancel = nullptr);

// "scene detection" from "scene detection: cancelled": the message's text
// before its first ':' (all of it without one), trimmed.
std::string analysis_failure_reason(std::string_view message);

}  // namespace tv

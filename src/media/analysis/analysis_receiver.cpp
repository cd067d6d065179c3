/*
 * Turns the events of a new import's analysis into live progress, log lines, saved reports and
 * import stages. State carries over between events: the last phase started decides which stage a
 * failure hits, and the detected scenes are kept until the faces arrive to be joined to them.
 * Scenes must therefore come before faces, or the final report would hold none.
 */
#include "media/analysis/analysis_receiver.h"

#include <thread>

#include "base/log.h"
#include "base/unicode.h"
#include "media/analysis/scene_files.h"
#include "media/import_status.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

ImportStage import_stage_of(AnalysisPhase phase) {
  return phase == AnalysisPhase::Scenes ? ImportStage::Scenes : ImportStage::Faces;
}

}  // namespace

std::string analysis_failure_reason(std::string_view message) {
  // Without a ':' find gives npos and substr takes the whole message; a message that begins with
  // ':' gives an empty reason.
  return std::string(base::text::trim(message.substr(0, message.find(':'))));
}

// Takes its arguments by value because it runs on a detached thread that can outlive the receiver;
// its own `cancel` keeps the flag alive behind the raw pointer passed on.
void run_partial_scene_save(fs::path video, std::vector<Scene> scenes, double duration,
                            CancelFlag cancel) {
  if (auto saved = save_scenes_partial(video, scenes, duration, cancel.get()); !saved.ok())
    base::diag("scenes", "partial save err: {}", saved.error().chain());
}

AnalysisReceiver::AnalysisReceiver(fs::path video, CancelFlag cancel)
    : video_(std::move(video)), cancel_(std::move(cancel)) {
  live_.video = video_;
}

std::optional<AnalysisProgress> AnalysisReceiver::handle(AnalysisEvent event) {
  using namespace analysis_event;
  if (auto* started = std::get_if<PhaseStarted>(&event)) {
    phase_ = started->phase;
    live_.phase = static_cast<std::uint8_t>(phase_);
    live_.fraction = 0.0;
    return AnalysisProgress{phase_, 0.0};
  }
  if (auto* progress = std::get_if<Progress>(&event)) {
    live_.fraction = progress->fraction;
    return AnalysisProgress{phase_, progress->fraction};
  }
  // Stands after the two progress branches, so those still update the display after a cancel,
  // while nothing below can save or set a stage.
  if (cancelled()) {
    live_.phase = 2;
    return std::nullopt;
  }
  if (auto* detected = std::get_if<ScenesDetected>(&event)) {
    base::diag("scenes", "{} scenes detected", detected->scenes.size());
    // Copied before the move below empties the event's list.
    kept_scenes_ = detected->scenes;
    kept_duration_ = detected->duration;
    std::thread(run_partial_scene_save, video_, std::move(detected->scenes), detected->duration,
                cancel_)
        .detach();
    return std::nullopt;
  }
  if (auto* faces = std::get_if<FacesDetected>(&event)) {
    std::size_t present = 0;
    for (const auto& f : faces->faces) present += f.has_value();
    base::diag("faces", "{} scenes with faces", present);
    // Face k belongs to scene k, and the shorter list ends the loop: with 5 scenes and 3 faces,
    // the last two scenes stay as they were.
    for (std::size_t k = 0; k < kept_scenes_.size() && k < faces->faces.size(); ++k)
      kept_scenes_[k].face = faces->faces[k];
    live_.phase = 2;
    // Without a source size no final report is written and both stages keep their status.
    if (faces->source_size) {
      const SceneReport report{kSceneSchemaVersion, kept_duration_, faces->source_size->first,
                               faces->source_size->second, kept_scenes_};
      if (auto written = write_scene_report(video_, report, cancel_.get()); !written.ok()) {
        base::diag("report", "save err: {}", written.error().chain());
      } else {
        // Marked done only after the report is written, so a failed save leaves both stages as
        // they were.
        set_import_stage(video_, ImportStage::Scenes, StepStatus::done());
        set_import_stage(video_, ImportStage::Faces, StepStatus::done());
      }
    }
    return std::nullopt;
  }
  const auto& failed = std::get<Failed>(event);
  base::diag("import", "failed: {}", failed.message);
  set_import_stage(video_, import_stage_of(phase_),
                   StepStatus::skipped(analysis_failure_reason(failed.message)));
  live_.phase = 2;
  return std::nullopt;
}

}  // namespace tv

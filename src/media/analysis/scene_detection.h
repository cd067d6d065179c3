#pragma once
// Scene detection: ffmpeg's scene-change filter over frames scaled to 180 px
// high; every selected frame's timestamp starts a scene. Also the thread that
// chains scenes and faces for a new import, and the job that carries a
// pending analysis on at launch.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "media/analysis/analysis_phase.h"
#include "media/analysis/face_phase.h"
#include "media/analysis/video_probe.h"
#include "media/scene_report.h"
#include "base/sender.h"

namespace tv {

// A resumed analysis's progress message.
struct AnalysisProgress {
  AnalysisPhase phase = AnalysisPhase::Scenes;
  double fraction = 0.0;
  bool operator==(const AnalysisProgress&) const = default;
};

// What `detect_scenes_and_faces` tells its receiver, in this order on success:
// PhaseStarted(Scenes), Progress..., ScenesDetected, PhaseStarted(Faces),
// Progress..., FacesDetected. Failed ends a run at any point.
namespace analysis_event {
struct PhaseStarted {
  AnalysisPhase phase;
};
struct Progress {
  double fraction;
};
struct ScenesDetected {
  std::vector<Scene> scenes;  // no faces yet
  double duration;            // from the probe
};
struct FacesDetected {
  std::vector<std::optional<Face>> faces;  // one per scene
  std::optional<std::pair<std::uint32_t, std::uint32_t>> source_size;
};
struct Failed {
  std::string message;  // "scene detection: ..." or "face detection: ..."
};
}  // namespace analysis_event

using AnalysisEvent =
    std::variant<analysis_event::PhaseStarted, analysis_event::Progress,
                 analysis_event::ScenesDetected, analysis_event::FacesDetected,
                 analysis_event::Failed>;

inline constexpr double kSceneThreshold = 0.2;

// The filter: "scale=-2:180,select='gt(scene,0.2)',showinfo".
std::string scene_filter();

// The timestamp after " pts:" in one of showinfo's lines, blanks after the
// marker skipped (showinfo right-aligns the number); nothing for any other line.
std::optional<std::int64_t> parse_showinfo_pts(std::string_view line);

// The fraction one "-progress" line reports: min(1, out_time / duration) for
// "out_time_us=" lines with a value of at least 0 and a known duration.
std::optional<double> parse_progress_fraction(std::string_view line, double duration_secs);

// A scene at 0 followed by one per selected frame, in the order ffmpeg
// printed them. Progress per second of ffmpeg's work, then 1.0. Errors:
// "could not launch ffmpeg (is it installed?)", "cancelled" (ffmpeg killed),
// "ffmpeg scene detection exited non-zero".
base::Result<std::vector<Scene>> run_scene_detection(const std::filesystem::path& video,
                                                     const VideoProbe& probe,
                                                     const std::atomic<bool>& cancel,
                                                     const ProgressFn& progress);

// Thread body for a new import: probes, detects scenes, then faces, and
// reports everything as events (the receiver stores the results). Writes no
// file itself apart from the face phase's thumbnails and checkpoints.
void detect_scenes_and_faces(const std::filesystem::path& video, base::Sender<AnalysisEvent> events,
                             const std::atomic<bool>& cancel);

// Blocking job for a video whose scenes or faces stage is still pending: a
// complete cached report only marks the stages done, a report whose faces are
// missing reruns the face phase over its scenes, and no report runs both
// phases; results are stored and the stages set here. Failures are logged,
// leave the stages as they were and are returned ("scene detection: ...",
// "face detection: ...").
base::Status resume_scene_analysis(const std::filesystem::path& video,
                                   base::Sender<AnalysisProgress> progress,
                                   const std::atomic<bool>& cancel);

// A report is complete when it has scenes and at least every other one has a
// face (S >= 1 and 2F >= S).
bool scene_report_complete(const SceneReport& report);
std::size_t scenes_with_faces(const SceneReport& report);

}  // namespace tv

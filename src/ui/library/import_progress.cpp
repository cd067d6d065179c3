/*
 * Turns the root's live progress cells into plain values for the step rows. One PipelineProgress
 * can serve many videos, while video_import_steps adds what belongs to a single video: its live
 * analysis if open, and the steps that ended.
 */
#include "ui/library/import_progress.h"

#include <variant>

#include "media/import/import_ended.h"

namespace tv {

namespace {

AnalysisPhase phase_of(bool faces) {
  return faces ? AnalysisPhase::Faces : AnalysisPhase::Scenes;
}

}  // namespace

PipelineProgress pipeline_progress(const RootCells& cells) {
  PipelineProgress p;
  // An empty cell leaves its part unset.
  if (const auto& t = cells.transcription_progress.read())
    p.transcribe = PipelineProgress::Transcribe{t->video, t->fraction};
  if (const auto& c = cells.clip_generation_event.read())
    p.clipgen = PipelineProgress::Clips{c->video, c->event};
  if (const auto& a = cells.analysis_progress.read())
    p.analysis = PipelineProgress::Analysis{a->video, phase_of(a->faces_phase), a->fraction};
  return p;
}

std::vector<ImportStep> video_import_steps(const RootCells& cells, const LibraryVideo& video,
                                           bool is_open, const PipelineProgress& progress) {
  LiveAnalysis live;
  // Testing is_open first means a call for another video neither reads nor subscribes to this
  // cell.
  if (is_open)
    if (const auto* a = std::get_if<scene_view::Analysing>(&cells.scene_view_state.read())) {
      live.this_video = true;
      live.phase = phase_of(a->faces_phase);
      live.fraction = a->progress;
    }
  return build_import_steps(video, live, progress, ended_steps(video.path));
}

}  // namespace tv

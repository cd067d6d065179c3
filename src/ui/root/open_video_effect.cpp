/*
 * Turns a change of the open video into running work: one effect starts the pipeline for the new
 * path, and coroutines then carry its events, or polled progress, into the root's cells. A task
 * keeps the path it was started with and runs on when another video is opened. For that reason the
 * tasks write the scene state only after checking that their video is still the open one, while
 * analysis progress carries its path and is written regardless. When a followed analysis ends, its
 * progress is cleared first, and then the banner or the stored report is considered.
 */
#include "ui/root/open_video_effect.h"

#include <utility>
#include <vector>

#include "clips/import/link_import_cells.h"
#include "media/analysis/analysis_jobs.h"
#include "media/analysis/analysis_receiver.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"
#include "media/scene_report.h"
#include "reactive/async/channel_sender.h"
#include "reactive/async/sleep.h"
#include "reactive/reactive.h"
#include "ui/root/progress_forwarders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Uses `peek`, so a caller inside an effect does not subscribe to `open_video` here. The
// comparison is by path elements and never touches the disk: "a/./b" and "a/b" count as different
// videos.
bool is_open(const RootCells& c, const fs::path& video) {
  const auto& open = c.open_video.peek();
  return open && open->path.compare(video) == 0;
}

// The frame size is known here, unlike in the Ready state set right after scene detection, which
// has none until the faces arrive.
scene_view::Ready ready_from(const SceneReport& report) {
  return {report.scenes, report.duration,
          std::make_pair(report.source_width, report.source_height)};
}

// Analyses of two videos can run side by side, so the one that ends may only remove progress that
// names its own video.
void clear_analysis_of(const RootCells& c, const fs::path& video) {
  if (names_video(c.analysis_progress.peek(), video)) c.analysis_progress.set(std::nullopt);
}

}  // namespace

// Work on another video does not hold the banner back; each progress check compares paths first.
// The cells are checked before the stored import status is read.
void announce_if_import_finished(const RootCells& c, const fs::path& video) {
  if (c.current_view.peek() != kImportsView) return;
  if (const auto& t = c.transcription_progress.peek(); t && t->video.compare(video) == 0) return;
  // The cell can still hold the last event of a run that is over. ClipsDone and Failed therefore
  // count as ended, and any other event for this video means clips are still being made.
  if (const auto& g = c.clip_generation_event.peek(); g && g->video.compare(video) == 0 &&
                                                      !std::holds_alternative<clip_gen::ClipsDone>(g->event) &&
                                                      !std::holds_alternative<clip_gen::Failed>(g->event))
    return;
  if (read_import_status(video).any_pending() || import_ended_reason(video)) return;
  c.import_finished_banner.set(video);
}

namespace {

// The new analysis of `video`: the stored results and stages are the
// receiver's; the root shows progress everywhere and the scene state only
// while the video is still the open one.
rx::Task<void> receive_analysis_events(fs::path video, rx::Channel<AnalysisEvent> events,
                                       CancelFlag cancel, RootCells c) {
  using namespace analysis_event;
  AnalysisReceiver receiver(video, std::move(cancel));
  // Kept across events because FacesDetected brings faces but no scenes or duration; the final
  // Ready state is put together from both events.
  std::vector<Scene> scenes;
  double duration = 0.0;
  // Progress events carry only a fraction, so the phase of the last PhaseStarted is remembered for
  // them.
  bool faces_phase = false;
  while (auto event = co_await events.recv()) {
    // Checked afresh for each event, since the user may open another video while this task waits.
    // Coming back to the video lets the next event show again.
    const bool same = is_open(c, video);
    if (auto* started = std::get_if<PhaseStarted>(&*event)) {
      faces_phase = started->phase == AnalysisPhase::Faces;
      if (same) c.scene_view_state.set(scene_view::Analysing{0.0, faces_phase});
    } else if (auto* progress = std::get_if<Progress>(&*event)) {
      if (same) c.scene_view_state.set(scene_view::Analysing{progress->fraction, faces_phase});
    } else if (auto* detected = std::get_if<ScenesDetected>(&*event)) {
      // Copied, not moved: the event is still handed whole to the receiver below.
      scenes = detected->scenes;
      duration = detected->duration;
      if (same) c.scene_view_state.set(scene_view::Ready{scenes, duration, std::nullopt});
    } else if (auto* faces = std::get_if<FacesDetected>(&*event)) {
      // Faces belong to scenes by index, and the shorter list sets the limit: with 5 scenes and 3
      // faces, scenes 0 to 2 are updated and the last two keep what they had.
      for (std::size_t k = 0; k < scenes.size() && k < faces->faces.size(); ++k)
        scenes[k].face = faces->faces[k];
      if (same) c.scene_view_state.set(scene_view::Ready{scenes, duration, faces->source_size});
    } else if (auto* failed = std::get_if<Failed>(&*event)) {
      if (same) c.scene_view_state.set(scene_view::Failed{failed->message});
    }
    // Has to be worked out before the event is moved into the receiver on the next step.
    const bool last = std::holds_alternative<FacesDetected>(*event) ||
                      std::holds_alternative<Failed>(*event);
    if (auto shown = receiver.handle(std::move(*event))) {
      c.analysis_progress.set(VideoAnalysisProgress{video, shown->phase == AnalysisPhase::Faces,
                                                    shown->fraction});
    }
    // Comes after the receiver has had the final event, because the announcement reads the stored
    // import status and recording the stages is the receiver's part.
    if (last) {
      clear_analysis_of(c, video);
      announce_if_import_finished(c, video);
    }
  }
}

// An analysis that another caller started: its progress is read from the
// job table until it ends, then the stored report is shown.
rx::Task<void> follow_running_analysis(fs::path video, RootCells c) {
  // An empty result means the job has left the table. Success and failure look alike from here, so
  // the stored report decides what is shown afterwards.
  while (auto progress = running_analysis_progress(video)) {
    const bool faces = progress->phase == AnalysisPhase::Faces;
    c.analysis_progress.set(VideoAnalysisProgress{video, faces, progress->fraction});
    if (is_open(c, video)) c.scene_view_state.set(scene_view::Analysing{progress->fraction, faces});
    co_await rx::sleep_ms(kRunningAnalysisPollMs);
  }
  clear_analysis_of(c, video);
  show_stored_scenes(c, video);
}

}  // namespace

void show_stored_scenes(const RootCells& c, const fs::path& video) {
  if (!is_open(c, video)) return;
  if (auto report = read_scene_report(video)) {
    c.scene_view_state.set(ready_from(*report));
  } else {
    c.scene_view_state.set(std::monostate{});
  }
}

// The effect runs after this call has returned, so it captures copies of the cells and the handle
// instead of referring to the arguments.
void use_open_video_pipeline(rx::Cx& cx, const RootCells& cells, TranscribeJob transcribe) {
  const rx::Handle self = cx.handle();
  cx.effect([c = cells, self, transcribe = std::move(transcribe)] {
    // Read with `read`, not `peek`: this subscription is what makes the effect run again when
    // another video is opened.
    const auto open = c.open_video.read();
    if (!open) {
      c.scene_view_state.set(std::monostate{});
      return;
    }
    const fs::path video = open->path;
    // Each run gets its own channels, so events of an earlier video's tasks cannot mix with those
    // of the new one.
    rx::Channel<TranscribeProgress> transcription;
    rx::Channel<VideoClipGenEvent> clip_events;
    rx::Channel<AnalysisEvent> analysis;
    const OpenVideoStart started =
        start_open_video_pipeline(video, rx::job_sender(transcription), rx::job_sender(clip_events),
                                  rx::job_sender(analysis), transcribe);
    if (started.transcription_started) {
      self.spawn(receive_clip_generation_events(clip_events, c));
      self.spawn(receive_transcription_progress(transcription, c));
    }
    // A new run's flag; an earlier run's analysis goes on beside it.
    CancelFlag flag = started.analysis.cancel;
    // Without a flag from the start, a fresh unset one is stored, so the cell holds neither an
    // empty flag nor that of the previous video.
    if (!flag) flag = std::make_shared<std::atomic<bool>>(false);
    *c.analysis_cancel_flag = std::make_shared<CancelFlag>(std::move(flag));
    switch (started.analysis.outcome) {
      case AnalysisStart::CacheHit:
        if (auto report = read_scene_report(video)) c.scene_view_state.set(ready_from(*report));
        break;
      case AnalysisStart::Started:
        // Set before the first event arrives, so the previous video's scenes disappear at once.
        c.scene_view_state.set(scene_view::Analysing{0.0, false});
        self.spawn(receive_analysis_events(video, analysis, started.analysis.cancel, c));
        break;
      case AnalysisStart::AlreadyRunning:
        c.scene_view_state.set(scene_view::Analysing{0.0, false});
        // The analysis was started by another caller and does not report to this run's channel, so
        // its progress is polled.
        self.spawn(follow_running_analysis(video, c));
        break;
    }
  });
}

}  // namespace tv

/*
 * Runs a trim or crop from the player's tools and reports its course into the tool's cells. The
 * job gets a progress channel, which a spawned task polls, and an end callback, which wakes the
 * waiting tool task through a second channel. The re-import hooks are the other half: they turn a
 * set of reporter functions into the senders an import writes to. Those senders post to the loop,
 * so reporters run there whichever thread sends.
 */
#include "ui/player/player_edit.h"

#include <utility>

#include "base/log.h"
#include "render/video_edit.h"
#include "ui/player/video_stage.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

render::EditRequest to_request(const ToolEdit& edit) {
  if (const auto* t = std::get_if<TrimEdit>(&edit))
    return render::TrimRequest{t->start_secs, t->end_secs};
  // With two alternatives, whatever is not a trim is a crop; a third kind added to ToolEdit would
  // make this get throw.
  const auto& c = std::get<CropEdit>(edit);
  return render::CropRequest{c.x, c.y, c.w, c.h};
}

// Copies the job's latest progress into the tool ten times a second until
// the job closes the channel. Polled on the loop's timers, so nothing waits
// on a thread for a job that may run for minutes.
rx::Task<void> pump_job_progress(std::shared_ptr<base::Channel<render::JobProgress>> channel,
                                 rx::Signal<render::JobProgress> progress) {
  while (true) {
    // Read before the drain, not after: values sent before a close seen here are still picked up
    // below, and a later close is noticed on the next round. The other order could lose a final
    // value sent between the two steps.
    const bool closed = channel->closed();
    std::optional<render::JobProgress> latest;
    while (auto p = channel->try_recv()) latest = *p;
    // Older queued values are skipped, so the signal changes at most once per round.
    if (latest) progress.set(*latest);
    if (closed) co_return;
    co_await rx::sleep_ms(100);
  }
}

// A loop-side sender: each value is handed to `deliver` on the loop; the
// last copy's drop hands over nothing.
template <class T, class F>
base::Sender<T> loop_sender(fs::path video, F deliver) {
  // Both callbacks below share one deliver, and the posted tasks keep it alive after the last
  // sender is gone.
  auto shared = std::make_shared<F>(std::move(deliver));
  return base::Sender<T>(
      [video, shared](T v) {
        rx::post([video, shared, v = std::move(v)] { (*shared)(video, std::optional<T>(v)); });
        // Reports the value as taken once it is posted, before deliver has run.
        return true;
      },
      [video, shared] { rx::post([video, shared] { (*shared)(video, std::optional<T>()); }); });
}

}  // namespace

rx::Task<void> run_tool_edit(rx::Handle player, fs::path video, ToolEdit edit, ToolCells tool,
                             std::shared_ptr<const render::EditHooks> hooks) {
  const bool trim = std::holds_alternative<TrimEdit>(edit);
  tool.busy.set(true);
  tool.status.set(trim ? "Trimming\u2026" : "Cropping\u2026");
  tool.progress.set({});

  auto progress = std::make_shared<base::Channel<render::JobProgress>>();
  rx::Channel<render::EditOutcome> ended;
  render::EditHooks run = hooks ? *hooks : render::EditHooks{};
  // Holds copies of the channel and the path, because the job may end after this task was
  // cancelled along with its player.
  auto on_end = [ended, video](const render::EditOutcome& outcome) {
    // The stage plays the new file only while it still shows this video.
    if (outcome.end == render::EditEnd::Done) rx::post([video] { reload_stage_video(video); });
    ended.send(outcome);
  };
  if (!render::start_video_edit(video, to_request(edit), progress, on_end, std::move(run))) {
    base::diag(trim ? "trim" : "crop", "refused: an edit of {} is running", video.string());
    tool.busy.set(false);
    tool.status.set(kEditAlreadyRunning);
    co_return;
  }
  // Spawned only once the job has started, since the pump runs until the channel is closed.
  player.spawn(pump_job_progress(progress, tool.progress));
  auto outcome = co_await ended.recv();
  tool.busy.set(false);
  if (!outcome) co_return;
  tool.status.set(outcome->status);
  // After any other end the tool stays open with the outcome's text showing.
  if (outcome->end == render::EditEnd::Done) tool.mode.set(false);
}

std::shared_ptr<const render::EditHooks> real_edit_hooks(ImportReporters reporters) {
  // Shared by the sinks and the callbacks they post, so the reporters live as long as a late
  // report can still arrive.
  auto r = std::make_shared<const ImportReporters>(std::move(reporters));
  auto hooks = std::make_shared<render::EditHooks>();
  hooks->reimport = [r](const fs::path& video, const render::EditRequest& request) {
    ResumeSinks sinks;
    sinks.transcribe = [r, video] {
      return loop_sender<double>(video, [r](const fs::path& v, std::optional<double> f) {
        if (r->transcription) r->transcription(v, f);
      });
    };
    sinks.clipgen = [r, video] {
      return loop_sender<ClipGenEvent>(
          video, [r](const fs::path& v, const std::optional<ClipGenEvent>& e) {
            // The empty value that marks the end is dropped here, as the clips reporter takes an
            // event and has no form for "no more".
            if (e && r->clips) r->clips(v, *e);
          });
    };
    sinks.clip_titles = [] { return base::Sender<std::pair<std::uint64_t, std::uint64_t>>(); };
    sinks.analysis = [r, video] {
      return loop_sender<AnalysisProgress>(
          video, [r](const fs::path& v, const std::optional<AnalysisProgress>& p) {
            if (!r->analysis) return;
            // A value reports its phase and fraction; the end is passed on as no fraction, with
            // the faces flag false.
            if (p)
              r->analysis(v, p->phase == AnalysisPhase::Faces, p->fraction);
            else
              r->analysis(v, false, std::nullopt);
          });
    };
    render::reimport_for_edit(std::move(sinks))(video, request);
  };
  return hooks;
}

}  // namespace tv

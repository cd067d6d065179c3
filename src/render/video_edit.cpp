/*
 * Takes one edit from request to outcome: registers it, runs it on the pool, reports how it ended
 * and starts the re-import. The job's ticket passes from start_video_edit through a shared holder
 * into run_video_edit, which gives it up before the callbacks run. The request's variant decides
 * between trim and crop, both for the job and for the words shown.
 */
#include "render/video_edit.h"

#include <exception>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "base/thread_pool.h"

namespace tv::render {

namespace fs = std::filesystem;

namespace {

bool is_trim(const EditRequest& request) {
  return std::holds_alternative<TrimRequest>(request);
}

// The log gets the whole error chain, the screen only the error's own message.
EditOutcome outcome_of(const EditRequest& request, const base::Status& st) {
  const bool trim = is_trim(request);
  if (st.ok()) return {EditEnd::Done, trim ? "Re-importing\u2026" : "Re-detecting faces\u2026"};
  base::diag(trim ? "trim" : "crop", "ffmpeg err: {}", st.error().chain());
  return {EditEnd::Failed,
          fmt::format("{} failed: {}", trim ? "Trim" : "Crop", st.error().message())};
}

}  // namespace

void run_video_edit(JobTicket ticket, const fs::path& video, const EditRequest& request,
                    const JobProgressSender& progress,
                    const std::function<void(const EditOutcome&)>& on_end, const EditHooks& hooks) {
  EditOutcome outcome;
  // An exception from the job becomes an outcome like the others, so the steps below still run:
  // the channel is closed and the listener hears of the end.
  try {
    // The job reads the cancel flag through a plain pointer, so the ticket must be kept until this
    // call returns.
    outcome = outcome_of(request, hooks.run(video, request, progress, ticket.cancel_flag().get()));
  } catch (const std::exception& e) {
    base::diag(is_trim(request) ? "trim" : "crop", "join err: {}", e.what());
    outcome = {EditEnd::Crashed, is_trim(request) ? "Trim task crashed" : "Crop task crashed"};
  }
  // The progress reader ends with the job, not with the re-import after it.
  if (progress) progress->close();
  // The re-import stops every job of the video first; this one is over.
  { JobTicket done = std::move(ticket); }
  // The listener is told before the re-import starts. After a failure or a crash there is no
  // re-import, as the edit gave no new picture to work from.
  if (on_end) on_end(outcome);
  if (outcome.end == EditEnd::Done && hooks.reimport) hooks.reimport(video, request);
}

base::Status EditHooks::run_edit_job(const fs::path& video, const EditRequest& request,
                                     const JobProgressSender& progress,
                                     const std::atomic<bool>* cancel) {
  if (const auto* trim = std::get_if<TrimRequest>(&request))
    return run_trim_video_job(video, trim->start_secs, trim->end_secs, progress, cancel);
  const auto& crop = std::get<CropRequest>(request);
  return run_crop_video_job(video, crop.x, crop.y, crop.w, crop.h, progress, cancel);
}

std::function<void(const fs::path&, const EditRequest&)> reimport_for_edit(ResumeSinks sinks) {
  return [sinks = std::move(sinks)](const fs::path& video, const EditRequest& request) {
    if (is_trim(request))
      reimport_video(video, sinks);
    else
      reimport_after_crop(video, sinks);
  };
}

bool start_video_edit(const fs::path& video, const EditRequest& request,
                      JobProgressSender progress, std::function<void(const EditOutcome&)> on_end,
                      EditHooks hooks) {
  // Taken on the calling thread before anything is posted, so a second request is refused even
  // while the first still waits for a pool thread.
  auto ticket = JobRegistry::global().try_start(video, JobKind::Edit);
  if (!ticket) return false;
  // The pool runs copyable jobs: the ticket travels in a shared holder.
  auto held = std::make_shared<JobTicket>(std::move(*ticket));
  // The path and the request are copied into the job, since the caller's references may be gone by
  // the time it runs. The ticket is moved out of its holder, so the job can run only once.
  base::blocking_pool().post([held, video, request, progress = std::move(progress),
                              on_end = std::move(on_end), hooks = std::move(hooks)]() mutable {
    run_video_edit(std::move(*held), video, request, progress, on_end, hooks);
  });
  return true;
}

}  // namespace tv::render

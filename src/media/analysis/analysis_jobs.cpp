/*
 * Runs scene and face analysis for a video under a registry ticket, on a detached thread for a new
 * import and on the caller's thread for a resume. Both paths wrap the caller's sender in one that
 * first stores progress in a shared, mutex-guarded table and then forwards it. Other threads read
 * that table by job key, without touching the job itself. TrackedJob owns both the ticket and the
 * table entry, so the two begin and end together.
 */
#include "media/analysis/analysis_jobs.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/backend/failure_words.h"
#include "base/log.h"
#include "base/work_priority.h"
#include "media/import/import_ended.h"
#include "media/import/stage_failures.h"
#include "media/import_status.h"
#include "media/jobs.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// The latest progress of each running analysis, by the registry's key.
class ProgressTable {
 public:
  void set(const std::string& key, AnalysisProgress p) {
    std::lock_guard lk(mu_);
    latest_[key] = p;
  }
  void erase(const std::string& key) {
    std::lock_guard lk(mu_);
    latest_.erase(key);
  }
  std::optional<AnalysisProgress> get(const std::string& key) const {
    std::lock_guard lk(mu_);
    auto it = latest_.find(key);
    if (it == latest_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, AnalysisProgress> latest_;
};

// Allocated once and never destroyed, because a detached analysis thread may still write to it
// while static objects are torn down at exit.
ProgressTable& table() {
  static ProgressTable* t = new ProgressTable();
  return *t;
}

// Holds the job's registration and its table entry for the job's lifetime.
struct TrackedJob {
  TrackedJob(JobTicket t, std::string k) : ticket(std::move(t)), key(std::move(k)) {
    table().set(key, AnalysisProgress{});
  }
  // The destructor body runs before the members are destroyed, so the entry goes while the ticket
  // is still held. In the other order a new job for the same video could add its entry and have it
  // erased here.
  ~TrackedJob() { table().erase(key); }
  TrackedJob(const TrackedJob&) = delete;
  TrackedJob& operator=(const TrackedJob&) = delete;

  JobTicket ticket;
  std::string key;
};

ImportStage stage_of(AnalysisPhase phase) {
  return phase == AnalysisPhase::Faces ? ImportStage::Faces : ImportStage::Scenes;
}

}  // namespace

AnalysisLaunch start_import_analysis(const fs::path& video, base::Sender<AnalysisEvent> events) {
  // The report is looked for before a ticket is taken, so a cache hit registers no job and has no
  // cancel flag to return.
  if (auto report = read_scene_report(video)) {
    base::diag("scenes", "cache hit: {} scenes, {} with faces", report->scenes.size(),
               scenes_with_faces(*report));
    set_import_stage(video, ImportStage::Scenes, StepStatus::done());
    // An incomplete report settles only the scenes; the faces stage keeps the status it had.
    if (scene_report_complete(*report))
      set_import_stage(video, ImportStage::Faces, StepStatus::done());
    return {AnalysisStart::CacheHit, nullptr};
  }
  auto ticket = JobRegistry::global().try_start(video, JobKind::Analysis);
  if (!ticket) return {AnalysisStart::AlreadyRunning, nullptr};
  // Shared by the thread's lambda and the tracked sender, so the registration lasts until both
  // have let go of it.
  auto job = std::make_shared<TrackedJob>(std::move(*ticket), job_key(video));
  CancelFlag cancel = job->ticket.cancel_flag();
  std::thread([video, job, events = std::move(events)]() mutable {
    // The face workers it starts and its ffmpeg children inherit this.
    (void)base::lower_this_thread(base::WorkPriority::background);
    // Every event also updates the table the screens can follow.
    AnalysisPhase phase = AnalysisPhase::Scenes;
    // Progress events carry only a fraction, so the lambda keeps its own copy of the phase from
    // the last PhaseStarted. After PhaseStarted with Faces, a Progress of 0.5 is stored as {Faces,
    // 0.5}.
    base::Sender<AnalysisEvent> tracked(
        [video, job, events, phase](AnalysisEvent e) mutable {
          if (auto* s = std::get_if<analysis_event::PhaseStarted>(&e)) {
            phase = s->phase;
            table().set(job->key, AnalysisProgress{phase, 0.0});
          } else if (auto* p = std::get_if<analysis_event::Progress>(&e)) {
            table().set(job->key, AnalysisProgress{phase, p->fraction});
          } else if (auto* f = std::get_if<analysis_event::Failed>(&e);
                     f && !job->ticket.cancel_flag()->load()) {
            note_stage_failure(video, stage_of(phase), f->message);
          }
          return events.send(std::move(e));
        });
    // Drops the thread's own copy, leaving the one inside `tracked`, so the thread does not hold
    // the caller's sender beyond the analysis.
    events = base::Sender<AnalysisEvent>();
    detect_scenes_and_faces(video, std::move(tracked), *job->ticket.cancel_flag());
  }).detach();
  return {AnalysisStart::Started, std::move(cancel)};
}

bool run_resume_analysis_job(const fs::path& video, base::Sender<AnalysisProgress> progress) {
  auto ticket = JobRegistry::global().try_start(video, JobKind::Analysis);
  if (!ticket) return false;
  TrackedJob job(std::move(*ticket), job_key(video));
  base::Sender<AnalysisProgress> tracked([&job, progress](AnalysisProgress p) {
    table().set(job.key, p);
    return progress.send(p);
  });
  progress = base::Sender<AnalysisProgress>();
  // Cleared only once the ticket is held, so a refused call leaves the record alone.
  clear_import_ended(video, EndedStep::Analysis);
  auto ran = resume_scene_analysis(video, std::move(tracked), *job.ticket.cancel_flag());
  if (!ran.ok() && !job.ticket.cancel_flag()->load()) {
    const ImportStatus status = read_import_status(video);
    // The progress sender keeps no phase here, so the stored status decides: scenes still pending
    // means they failed, otherwise the faces did.
    note_stage_failure(video, status.scenes.is_pending() ? ImportStage::Scenes : ImportStage::Faces,
                       ran.error().chain());
    // Its row says why and offers the Retry; the stage stays pending.
    note_import_ended(video, failure_in_words(ran.error()), EndedStep::Analysis);
  }
  // True says that the job ran, not that it succeeded; a failure shows only in the notes made
  // above.
  return true;
}

std::optional<AnalysisProgress> running_analysis_progress(const fs::path& video) {
  return table().get(job_key(video));
}

}  // namespace tv

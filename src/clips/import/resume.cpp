/*
 * Works out from a video's saved import status which stages are still pending and starts them
 * again. Both the start-up walk and a restarted download lead to resuming one video: its status is
 * read, a plan is made, and the jobs carried in the sinks are run. The two re-imports take the
 * same path after stopping the video's jobs, removing derived files and resetting the status. The
 * status in storage is what links these steps, so a reset has to be saved before the resumption
 * reads it.
 */
#include "clips/import/resume.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/work_priority.h"
#include "base/unicode.h"
#include "clips/autogen/auto_generate.h"
#include "clips/autogen/import_jobs.h"
#include "clips/titles/clip_titles.h"
#include "media/analysis/analysis_jobs.h"
#include "media/import/download.h"
#include "media/import/import_ended.h"
#include "media/import/link_import.h"
#include "media/import/stage_failures.h"
#include "media/import_status.h"
#include "media/jobs.h"
#include "media/library/library.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// The limit holds for one job kind at a time. With the five kinds waited for in turn below, a
// re-import can be held up for as long as 300 seconds.
constexpr auto kJobWindDown = std::chrono::seconds(60);

// Cancels everything of the video first and only then waits, so that the jobs wind down side by
// side instead of one after another. A kind that outlasts its wait is logged and the next one is
// tried; the caller gets no sign of it.
void stop_video_jobs(const fs::path& video) {
  auto& registry = JobRegistry::global();
  registry.cancel_video(video);
  for (JobKind kind : {JobKind::Analysis, JobKind::Transcription, JobKind::ClipGeneration,
                       JobKind::ClipTitles, JobKind::Metadata}) {
    if (!registry.wait_stopped(video, kind, kJobWindDown)) {
      base::diag("reimport", "a cancelled job of {} is still running", video.string());
    }
  }
}

}  // namespace

// The analysis body blocks its caller until the job ends, while the other bodies are given threads
// of their own by resume_one. The events sender is moved into a reporter, which the clip job then
// reports through.
ResumeJobs default_resume_jobs() {
  ResumeJobs jobs;
  jobs.transcribe = transcribe_resumed_import;
  jobs.clips = [](fs::path video, base::Sender<ClipGenEvent> events) {
    auto_generate_clips(video, ClipGenReporter(std::move(events)));
  };
  jobs.clip_titles = run_clip_titles_stage;
  // A re-import after a trim or crop, or a Retry, is waited for: it yields
  // like other awaited work. Only the walk at start-up takes idle time alone.
  jobs.analysis = [](fs::path video, base::Sender<AnalysisProgress> progress) {
    (void)base::run_lowered(base::WorkPriority::background,
                            [&] { return run_resume_analysis_job(video, std::move(progress)); });
  };
  return jobs;
}

// Replaces the analysis body alone, so transcription, clips and titles resumed at start-up run
// exactly as they do for a re-import.
ResumeJobs startup_resume_jobs() {
  ResumeJobs jobs = default_resume_jobs();
  jobs.analysis = [](fs::path video, base::Sender<AnalysisProgress> progress) {
    // Nobody waits on an analysis resumed at start-up: on a thread of its
    // own that takes only the time nothing else wants (the resume walk's
    // thread goes on to start work that is waited for).
    (void)base::run_lowered(base::WorkPriority::idle,
                            [&] { return run_resume_analysis_job(video, std::move(progress)); });
  };
  return jobs;
}

// The else-if chain keeps later stages from starting beside the one that leads to them. With
// transcribing, clips and titles all pending, only transcription is set. The analysis is judged
// apart from that chain: scenes done but faces pending still asks for it.
ResumePlan plan_resume(const ImportStatus& s) {
  ResumePlan plan;
  if (s.transcribing.is_pending()) {
    plan.transcription = true;
  } else if (s.clips.is_pending()) {
    plan.clips = true;
  } else if (s.clip_titles.is_pending()) {
    plan.clip_titles = true;
  }
  plan.analysis = s.scenes.is_pending() || s.faces.is_pending();
  return plan;
}

// The returned plan tells what was really started, which can be less than the status called for:
// clip_titles is cleared when the file name cannot be used.
ResumePlan resume_one(const fs::path& video, const ResumeSinks& sinks) {
  ResumePlan plan = plan_resume(read_import_status(video));
  if (plan.transcription) {
    // std::thread copies the job and the path and takes over the senders, so the detached thread
    // holds no reference to video or sinks once this call returns.
    std::thread(sinks.jobs.transcribe, video, sinks.transcribe(), sinks.clipgen()).detach();
  } else if (plan.clips) {
    std::thread(sinks.jobs.clips, video, sinks.clipgen()).detach();
  } else if (plan.clip_titles) {
    const std::string stem = video.stem().string();
    // The title job is given the stem as text, so a path without a file name or with a stem that
    // is not UTF-8 starts nothing.
    if (!video.has_filename() || !base::text::is_valid_utf8(stem)) {
      plan.clip_titles = false;
    } else {
      std::thread(sinks.jobs.clip_titles, stem, video, sinks.clip_titles()).detach();
    }
  }
  // This comes last because it runs on this thread until the analysis ends; placed earlier it
  // would hold back the start of the transcription, clips or titles.
  if (plan.analysis) sinks.jobs.analysis(video, sinks.analysis());
  return plan;
}

// Downloads are handed over before the library is scanned. The hooks run on this thread, so one
// that blocks delays every video after it.
void resume_pending_imports(const ResumeWalkHooks& hooks) {
  for (const PendingDownload& download : scan_pending_downloads()) {
    base::diag("resume", "resuming download: {}", download.source_url);
    std::optional<std::string> label;
    if (auto info = read_video_info(download.path); info && info->download_section) {
      label = format_download_section(*info->download_section);
    }
    hooks.restart_download(download, std::move(label));
  }
  for (const LibraryVideo& video : scan_library()) {
    self_heal_video_folder(video.path);
    const ImportStatus status = read_import_status(video.path);
    std::error_code ec;
    // The restarted download resumes the video once its file is complete.
    if (status.downloading.is_pending() && !fs::exists(video.path, ec)) continue;
    // The first pending stage decides whether the video is resumed and is named in the log; the
    // hook gets only the path. A video whose file exists but whose download is still marked
    // pending gets Downloading here and is handed over too.
    std::optional<ImportStage> next;
    for (ImportStage stage : {ImportStage::Downloading, ImportStage::Scenes, ImportStage::Faces,
                              ImportStage::Transcribing, ImportStage::Clips, ImportStage::ClipTitles}) {
      if (stage_status(status, stage).is_pending()) {
        next = stage;
        break;
      }
    }
    if (!next) continue;
    // Ended on a failure in this run already (an import begun before the
    // walk reached it): its row's Retry runs it again.
    if (import_ended_reason(video.path)) continue;
    if (const auto failure = stage_failure(video.path); gave_up(failure)) {
      base::diag("resume", "{} — left alone: {} failed {} times", video.path.string(),
                 import_stage_name(failure->stage), failure->count);
      continue;
    }
    base::diag("resume", "{} — next: Some({})", video.path.string(), import_stage_name(*next));
    hooks.resume_video(video.path);
  }
  base::diag("resume", "library walk complete");
}

void resume_pending_download_task(const PendingDownload& download,
                                  base::Sender<DownloadProgress> progress, const ResumeSinks& sinks) {
  // Registered so that cancelling it in the Imports view kills its children
  // before the folder is removed; held until its own cleanup is done.
  auto ticket = JobRegistry::global().try_start(download.path, JobKind::Download);
  if (!ticket) {
    base::diag("resume", "{} is already downloading", download.path.string());
    return;
  }
  auto result = resume_pending_download(download.path, download.source_url, std::move(progress), {},
                                        ticket->cancel_flag().get());
  // The cancel flag is looked at even after a successful result, so a cancel that arrives as the
  // download finishes still discards the folder.
  if (!result || ticket->cancelled()) {
    base::diag("resume", "download err for {}: {}", download.path.string(),
               result ? std::string("cancelled") : result.error().chain());
    if (auto discarded = discard_import_folder(download.path); !discarded) {
      base::diag("resume", "cleanup err: {}", discarded.error().chain());
    }
    return;
  }
  base::diag("resume", "download complete: {}", download.path.string());
  // The download's registration is given up before the video is resumed. resume_one can block for
  // a whole analysis, and the video would count as downloading all that time.
  ticket.reset();
  self_heal_video_folder(download.path);
  resume_one(download.path, sinks);
}

// The order matters: jobs are stopped before their files are wiped, and the whole status is put
// back to its defaults before resume_one reads it. If saving fails, that is logged and the plan
// follows whatever status is read.
void reimport_video(const fs::path& video, const ResumeSinks& sinks) {
  stop_video_jobs(video);
  wipe_derived_video_files(video);
  if (read_video_info(video)) {
    auto saved = update_video_info(video, [](VideoInfo& info) {
      info.import_status = ImportStatus{};
      return true;
    });
    if (!saved) base::diag("reimport", "save_info err: {}", saved.error().chain());
  }
  base::diag("reimport", "kicking resume_one for {}", video.string());
  resume_one(video, sinks);
}

// Resets only scenes and faces, so a finished transcription is not run again. Stages that were
// pending when their jobs were stopped are still pending, and resume_one starts them along with
// the analysis.
void reimport_after_crop(const fs::path& video, const ResumeSinks& sinks) {
  stop_video_jobs(video);
  wipe_scene_files(video);
  if (read_video_info(video)) {
    auto saved = update_video_info(video, [](VideoInfo& info) {
      info.import_status.scenes = StepStatus::pending();
      info.import_status.faces = StepStatus::pending();
      return true;
    });
    if (!saved) base::diag("crop-reimport", "save_info err: {}", saved.error().chain());
  }
  base::diag("crop-reimport", "kicking resume_one for {}", video.string());
  resume_one(video, sinks);
}

}  // namespace tv

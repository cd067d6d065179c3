#pragma once
// Carrying unfinished imports on: the launch walk over the library, the
// restart of a download that never finished, the resumption of one video's
// pending stages, and the two re-imports after a trim or a crop. Progress
// leaves through senders that the caller makes per piece of work (the
// application's forwarding tasks sit behind them).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/sender.h"
#include "clips/autogen/clip_gen_event.h"
#include "media/analysis/scene_detection.h"
#include "media/import/import_events.h"
#include "media/import/library_repair.h"
#include "media/library/video_info.h"

namespace tv {

// The bodies of the resumed work; tests put recorders in their place.
struct ResumeJobs {
  std::function<void(std::filesystem::path, base::Sender<double>, base::Sender<ClipGenEvent>)>
      transcribe;
  std::function<void(std::filesystem::path, base::Sender<ClipGenEvent>)> clips;
  std::function<void(std::string, std::filesystem::path,
                     base::Sender<std::pair<std::uint64_t, std::uint64_t>>)>
      clip_titles;
  // Runs on the calling thread.
  std::function<void(std::filesystem::path, base::Sender<AnalysisProgress>)> analysis;
};
ResumeJobs default_resume_jobs();
// As default_resume_jobs, with the analysis at idle priority: for the walk
// over imports a former run left pending, which nobody is waiting on yet.
ResumeJobs startup_resume_jobs();

struct ResumeSinks {
  ResumeJobs jobs = default_resume_jobs();
  std::function<base::Sender<double>()> transcribe;
  std::function<base::Sender<ClipGenEvent>()> clipgen;
  std::function<base::Sender<std::pair<std::uint64_t, std::uint64_t>>()> clip_titles;
  std::function<base::Sender<AnalysisProgress>()> analysis;
};

// Which work one video's stages call for: at most one of the first three (the
// transcription goes on to titles and clips itself), and the analysis when
// either of its stages is pending. The download is never resumed here.
struct ResumePlan {
  bool transcription = false;
  bool clips = false;
  bool clip_titles = false;
  bool analysis = false;
  bool operator==(const ResumePlan&) const = default;
};
ResumePlan plan_resume(const ImportStatus& status);

// Starts the planned threads and runs the analysis on the calling thread,
// returning when it has ended. Jobs already running for the video are not
// started twice (the job registry refuses them).
ResumePlan resume_one(const std::filesystem::path& video, const ResumeSinks& sinks);

// The launch walk: every pending download handed to `restart_download` (with
// its section label), then every video folder self-healed and, with a
// pending stage, handed to `resume_video`. A video whose file is still being
// downloaded is left to its download, one whose stage keeps failing for its
// file is left alone.
struct ResumeWalkHooks {
  std::function<void(const PendingDownload&, std::optional<std::string> section_label)>
      restart_download;
  std::function<void(const std::filesystem::path& video)> resume_video;
};
void resume_pending_imports(const ResumeWalkHooks& hooks);

// One restarted download to its end: a failure removes the folder, success
// heals and resumes the video.
void resume_pending_download_task(const PendingDownload& download,
                                  base::Sender<DownloadProgress> progress, const ResumeSinks& sinks);

// Re-imports. Both first stop every running job of the video and wait for
// them, so nothing derived from the old file is written afterwards.
void reimport_video(const std::filesystem::path& video, const ResumeSinks& sinks);
void reimport_after_crop(const std::filesystem::path& video, const ResumeSinks& sinks);

}  // namespace tv

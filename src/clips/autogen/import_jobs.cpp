#include "clips/autogen/import_jobs.h"

#include "base/log.h"
#include "clips/autogen/auto_generate.h"
#include "media/import_status.h"
#include "media/jobs.h"
#include "media/lang_prompt/video_title.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// One transcription per video at a time; a second start while one runs
// would upload and transcribe the same audio twice.
std::optional<JobTicket> claim(const fs::path& video, std::string_view tag) {
  auto ticket = JobRegistry::global().try_start(video, JobKind::Transcription);
  if (!ticket) base::diag(tag, "transcription already running for {}", video.string());
  return ticket;
}

void title_and_clips(const fs::path& video, const JobTicket& ticket, ClipGenReporter reporter) {
  if (ticket.cancelled()) return;
  // A video without sound has no words to title or cut: those stages were
  // skipped with the transcription.
  if (read_import_status(video).transcribing.state == StepStatus::State::Skipped) return;
  generate_title_after_transcribe(video);
  if (ticket.cancelled()) return;
  auto_generate_clips(video, std::move(reporter));
}

}  // namespace

void transcribe_new_import(fs::path video, base::Sender<TranscribeProgress> progress,
                           ClipGenReporter reporter) {
  auto ticket = claim(video, "transcribe");
  base::Status result = base::ok_status();
  if (ticket) {
    result = run_transcription_steps(
        video, [&](double f) { progress.send(TranscribeProgress{video, f}); },
        ticket->cancel_flag());
  }
  progress.send(TranscribeProgress{video, std::nullopt});
  if (!ticket) return;
  if (!result) {
    base::diag("transcribe", "failed: {}", result.error().chain());
    return;
  }
  title_and_clips(video, *ticket, std::move(reporter));
}

void transcribe_resumed_import(fs::path video, base::Sender<double> fractions,
                               base::Sender<ClipGenEvent> events) {
  auto ticket = claim(video, "resume:transcribe");
  if (!ticket) return;
  auto result = run_transcription_steps(
      video, [&](double f) { fractions.send(f); }, ticket->cancel_flag());
  fractions = {};  // the resume's receiver ends once no other sender remains
  if (!result) {
    base::diag("resume:transcribe", "failed: {}", result.error().chain());
    return;
  }
  title_and_clips(video, *ticket, ClipGenReporter(std::move(events)));
}

}  // namespace tv

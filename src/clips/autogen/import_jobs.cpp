#include "clips/autogen/import_jobs.h"

#include "app/backend/failure_words.h"
#include "base/log.h"
#include "clips/autogen/auto_generate.h"
#include "media/import/import_ended.h"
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

// A transcription that failed ends the import with its reason on the row
// (its stage stays pending for the Retry or the next launch); a cancel or a
// removal is no failure.
void note_if_failed(const fs::path& video, const JobTicket& ticket, const base::Status& result) {
  if (result || ticket.cancelled() || !read_video_info(video)) return;
  note_import_ended(video, failure_in_words(result.error()), EndedStep::Transcribing);
}

void title_and_clips(const fs::path& video, const JobTicket& ticket, ClipGenReporter reporter) {
  if (ticket.cancelled()) return;
  // A video without sound has no words to title or cut: those stages were
  // skipped with the transcription.
  if (read_import_status(video).transcribing.state == StepStatus::State::Skipped) return;
  title_video(video);
  if (ticket.cancelled()) return;
  auto_generate_clips(video, std::move(reporter));
}

}  // namespace

void title_video(const fs::path& video) {
  clear_import_ended(video, EndedStep::VideoTitle);
  // The row says why until a Retry asks again; the clips are made all the
  // same, and the import counts as ended only once they are.
  if (auto titled = title_video_from_transcript(video); !titled)
    note_import_ended(video, titled.error().message(), EndedStep::VideoTitle);
}

namespace {

}  // namespace

void transcribe_new_import(fs::path video, base::Sender<TranscribeProgress> progress,
                           ClipGenReporter reporter) {
  auto ticket = claim(video, "transcribe");
  base::Status result = base::ok_status();
  if (ticket) {
    clear_import_ended(video, EndedStep::Transcribing);
    result = run_transcription_steps(
        video, [&](double f) { progress.send(TranscribeProgress{video, f}); },
        ticket->cancel_flag());
    if (!result) base::diag("transcribe", "failed: {}", result.error().chain());
    // Noted before the closing message, so the row that sees it end says why.
    if (!result) note_if_failed(video, *ticket, result);
  }
  progress.send(TranscribeProgress{video, std::nullopt});
  if (!ticket || !result) return;
  title_and_clips(video, *ticket, std::move(reporter));
}

void transcribe_resumed_import(fs::path video, base::Sender<double> fractions,
                               base::Sender<ClipGenEvent> events) {
  auto ticket = claim(video, "resume:transcribe");
  if (!ticket) return;
  clear_import_ended(video, EndedStep::Transcribing);
  auto result = run_transcription_steps(
      video, [&](double f) { fractions.send(f); }, ticket->cancel_flag());
  if (!result) {
    base::diag("resume:transcribe", "failed: {}", result.error().chain());
    note_if_failed(video, *ticket, result);
  }
  fractions = {};  // the resume's receiver ends once no other sender remains
  if (!result) return;
  title_and_clips(video, *ticket, ClipGenReporter(std::move(events)));
}

}  // namespace tv

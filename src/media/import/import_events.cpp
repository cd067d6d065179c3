/*
 * Carries a download's progress, questions and results to whoever watches it. ImportReporter turns
 * reports into ImportEvents, while ResumeReporter turns the same calls into DownloadProgress
 * records. A live-duration question puts one end of a shared slot into an event and blocks on the
 * other until an answer, the loss of the reply or a cancel. The slot's mutex guards both the done
 * flag and the minutes, so a waiter never sees one without the other.
 */
#include "media/import/import_events.h"

#include <chrono>

#include "base/log.h"
#include "media/covers.h"
#include "media/import_status.h"
#include "media/library/library.h"

namespace tv {

void LiveDurationReply::send(LiveMinutes minutes) {
  if (!slot_) return;
  {
    std::lock_guard lk(slot_->mu);
    // The destructor also sends "no limit", so this check keeps a real answer from being
    // overwritten when the reply is dropped.
    if (slot_->done) return;
    slot_->done = true;
    slot_->minutes = minutes;
  }
  slot_->cv.notify_all();
}

std::pair<std::shared_ptr<LiveDurationReply>, std::shared_ptr<LiveDurationReply::Slot>>
make_live_duration_reply() {
  auto slot = std::make_shared<LiveDurationReply::Slot>();
  return {std::make_shared<LiveDurationReply>(slot), slot};
}

LiveMinutes wait_live_reply(LiveDurationReply::Slot& slot, const std::atomic<bool>* cancel) {
  std::unique_lock lk(slot.mu);
  if (!cancel) {
    // The predicate covers an answer that arrived before the wait began, whose notification nobody
    // heard.
    slot.cv.wait(lk, [&] { return slot.done; });
    return slot.minutes;
  }
  // Nothing signals the slot when the flag is raised, so look at it now and then.
  while (!slot.cv.wait_for(lk, std::chrono::milliseconds(50), [&] { return slot.done; })) {
    // Reached only while no answer is there, so an answer already given wins over a raised flag; a
    // cancel is noticed after about 50 ms.
    if (cancel->load()) return std::nullopt;
  }
  return slot.minutes;
}

ImportEvent ImportEvent::with_text(Kind kind, std::string text) {
  ImportEvent e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

ImportEvent ImportEvent::progress(double fraction, std::uint64_t downloaded,
                                  std::optional<std::uint64_t> total) {
  ImportEvent e;
  e.kind = Kind::Progress;
  e.fraction = fraction;
  e.downloaded = downloaded;
  e.total = total;
  return e;
}

void ImportReporter::report(double fraction, std::uint64_t downloaded,
                            std::optional<std::uint64_t> total) {
  events_.send(ImportEvent::progress(fraction, downloaded, total));
}

LiveMinutes ImportReporter::ask_live_minutes() {
  auto [reply, slot] = make_live_duration_reply();
  ImportEvent e;
  e.kind = ImportEvent::Kind::LiveDurationRequest;
  // Moved, not copied: a reference kept here would hold the reply alive, and a dropped event could
  // then never end the wait below.
  e.reply = std::move(reply);
  // A dropped event drops the reply with it, which answers "no limit".
  events_.send(std::move(e));
  return wait_live_reply(*slot, cancel_);
}

void ImportReporter::report_finished_size(std::uint64_t downloaded,
                                          std::optional<std::uint64_t> total) {
  report(0.99, downloaded, total);
}

void ResumeReporter::report(double fraction, std::uint64_t downloaded,
                            std::optional<std::uint64_t> total) {
  progress_.send(DownloadProgress{fraction, downloaded, total});
}

void ResumeReporter::report_finished_size(std::uint64_t downloaded,
                                          std::optional<std::uint64_t> total) {
  report(0.99, downloaded, total);
}

void complete_download(const std::filesystem::path& video) {
  if (auto cover = extract_video_cover(video, video_cover_path(video)); !cover) {
    base::diag("library", "cover extract err: {}", cover.error().chain());
  }
  record_video_file_facts(video);
  // Set last, so an exit during the steps above leaves the stage pending.
  set_import_stage(video, ImportStage::Downloading, StepStatus::done());
}

}  // namespace tv

#pragma once
// What a link download tells the side that watches it. A new link import
// streams ImportEvents to the import task; a download restarted at launch
// streams DownloadProgress records to a forwarding task. Every download stage
// reports through a DownloadReporter and never learns which of the two it
// serves. Sending never blocks and never fails the download: once the
// watching side is gone, reports are dropped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/sender.h"

namespace tv {

// Whole minutes of a live broadcast to capture; nothing: no limit.
using LiveMinutes = std::optional<std::uint32_t>;

// The single-use answer to a live-duration question. The first `send` wins;
// dropping every copy unanswered wakes the waiting download with no limit.
class LiveDurationReply {
 public:
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    LiveMinutes minutes;
  };

  explicit LiveDurationReply(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  LiveDurationReply(const LiveDurationReply&) = delete;
  LiveDurationReply& operator=(const LiveDurationReply&) = delete;
  ~LiveDurationReply() { send(std::nullopt); }

  void send(LiveMinutes minutes);

 private:
  std::shared_ptr<Slot> slot_;
};

// Makes a question's two ends: the reply to hand to the user interface and
// the slot the download waits on with `wait_live_reply`.
std::pair<std::shared_ptr<LiveDurationReply>, std::shared_ptr<LiveDurationReply::Slot>>
make_live_duration_reply();
// Waits for the answer; a raised `cancel` ends the wait with "no limit", so a
// cancelled download never sits on a question nobody will answer.
LiveMinutes wait_live_reply(LiveDurationReply::Slot& slot,
                            const std::atomic<bool>* cancel = nullptr);

struct ImportEvent {
  enum class Kind { Title, LiveDurationRequest, Created, Progress, Finished, Failed };
  Kind kind = Kind::Title;
  // Title: the title; Created, Finished: the video path; Failed: the message.
  std::string text;
  // Progress.
  double fraction = 0.0;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  // LiveDurationRequest.
  std::shared_ptr<LiveDurationReply> reply;

  static ImportEvent with_text(Kind kind, std::string text);
  static ImportEvent progress(double fraction, std::uint64_t downloaded,
                              std::optional<std::uint64_t> total);
};

struct DownloadProgress {
  double fraction = 0.0;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};

class DownloadReporter {
 public:
  virtual ~DownloadReporter() = default;
  // Called from the download's thread and from the yt-dlp heartbeat thread.
  virtual void report(double fraction, std::uint64_t downloaded,
                      std::optional<std::uint64_t> total) = 0;
  // Blocks until the user answers; nothing means no limit.
  virtual LiveMinutes ask_live_minutes() = 0;
  // The last report of a download through the extraction service.
  virtual void report_finished_size(std::uint64_t downloaded,
                                    std::optional<std::uint64_t> total) = 0;
};

// A new link import: reports become ImportEvents.
class ImportReporter final : public DownloadReporter {
 public:
  explicit ImportReporter(base::Sender<ImportEvent> events,
                          const std::atomic<bool>* cancel = nullptr)
      : events_(std::move(events)), cancel_(cancel) {}
  void report(double fraction, std::uint64_t downloaded,
              std::optional<std::uint64_t> total) override;
  LiveMinutes ask_live_minutes() override;
  void report_finished_size(std::uint64_t downloaded,
                            std::optional<std::uint64_t> total) override;

 private:
  base::Sender<ImportEvent> events_;
  const std::atomic<bool>* cancel_;
};

// A download restarted at launch: DownloadProgress records, and no question
// (a resumed live broadcast is captured as a snapshot).
class ResumeReporter final : public DownloadReporter {
 public:
  explicit ResumeReporter(base::Sender<DownloadProgress> progress)
      : progress_(std::move(progress)) {}
  void report(double fraction, std::uint64_t downloaded,
              std::optional<std::uint64_t> total) override;
  LiveMinutes ask_live_minutes() override { return std::nullopt; }
  void report_finished_size(std::uint64_t downloaded,
                            std::optional<std::uint64_t> total) override;

 private:
  base::Sender<DownloadProgress> progress_;
};

// What every successful download runs once the video file is in place: the
// cover (a failure only logged), the file facts in info.json, and the
// downloading stage done.
void complete_download(const std::filesystem::path& video);

}  // namespace tv

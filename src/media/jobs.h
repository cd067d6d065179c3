#pragma once
// Which background jobs run for which video. A job registers under the
// video's canonical path and its kind; a second start of a running kind is
// refused, and deleting, cancelling or re-importing a video raises the flags
// of every job it has before anything is removed, so no job writes into a
// folder that is going away or results that describe a replaced file.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tv {

enum class JobKind { Download, Analysis, Transcription, ClipGeneration, ClipTitles, Metadata, Edit };

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class JobRegistry;

// Held by a running job; unregisters it when destroyed.
class JobTicket {
 public:
  JobTicket(JobTicket&& o) noexcept;
  JobTicket& operator=(JobTicket&& o) noexcept;
  JobTicket(const JobTicket&) = delete;
  JobTicket& operator=(const JobTicket&) = delete;
  ~JobTicket();

  const CancelFlag& cancel_flag() const { return flag_; }
  bool cancelled() const { return flag_->load(); }

 private:
  friend class JobRegistry;
  JobTicket(JobRegistry* registry, std::string key, JobKind kind, CancelFlag flag)
      : registry_(registry), key_(std::move(key)), kind_(kind), flag_(std::move(flag)) {}
  void release();

  JobRegistry* registry_ = nullptr;
  std::string key_;
  JobKind kind_{};
  CancelFlag flag_;
};

class JobRegistry {
 public:
  // The process's registry.
  static JobRegistry& global();

  // A ticket for a new job, or nothing when that kind already runs for the
  // video and has not been cancelled.
  std::optional<JobTicket> try_start(const std::filesystem::path& video, JobKind kind);
  // The same, following `flag` instead of a fresh one: one job known under
  // two names (a download under its link, then under its video) stops from
  // either.
  std::optional<JobTicket> try_start(const std::filesystem::path& video, JobKind kind,
                                     CancelFlag flag);
  bool running(const std::filesystem::path& video, JobKind kind) const;
  // The running job's flag, to follow or cancel it; nothing when none runs.
  CancelFlag flag_of(const std::filesystem::path& video, JobKind kind) const;
  // Raises the flag of every job of the video (they unregister as they end).
  void cancel_video(const std::filesystem::path& video);
  // Raises the flag of every job of every video under `folder`.
  void cancel_under(const std::filesystem::path& folder);
  // Waits until no job of any video under `folder` is registered; false when
  // `timeout` passed first.
  bool wait_none_under(const std::filesystem::path& folder, std::chrono::milliseconds timeout);
  // Waits until no job of that kind is registered for the video (a cancelled
  // one has wound down); false when `timeout` passed first.
  bool wait_stopped(const std::filesystem::path& video, JobKind kind,
                    std::chrono::milliseconds timeout);
  // The same for every kind at once: true once the video has no job left.
  bool wait_all_stopped(const std::filesystem::path& video, std::chrono::milliseconds timeout);

 private:
  friend class JobTicket;
  void finish(const std::string& key, JobKind kind, const CancelFlag& flag);

  mutable std::mutex mu_;
  std::condition_variable finished_;
  std::map<std::pair<std::string, JobKind>, CancelFlag> jobs_;
};

// The key a video is registered under: its canonical path where it can be
// resolved, else its absolute, normalised form.
std::string job_key(const std::filesystem::path& video);

}  // namespace tv

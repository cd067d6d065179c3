/*
 * Keeps a table of running jobs, one per video and kind, with a cancel flag for each. try_start
 * hands out a ticket whose release, at the latest in its destructor, removes the entry and wakes
 * the waiters. Cancelling only sets flags: the job must notice its flag and drop its ticket before
 * a wait succeeds, so callers cancel first and then wait. One mutex guards the table.
 */
#include "media/jobs.h"

#include <system_error>

namespace tv {

std::string job_key(const std::filesystem::path& video) {
  std::error_code ec;
  // Works for a file that does not exist yet, as before a download, and gives different spellings
  // of one path the same key.
  auto canonical = std::filesystem::weakly_canonical(video, ec);
  if (ec) canonical = std::filesystem::absolute(video, ec).lexically_normal();
  return canonical.string();
}

JobTicket::JobTicket(JobTicket&& o) noexcept
    : registry_(std::exchange(o.registry_, nullptr)),
      key_(std::move(o.key_)),
      kind_(o.kind_),
      flag_(std::move(o.flag_)) {}

JobTicket& JobTicket::operator=(JobTicket&& o) noexcept {
  if (this != &o) {
    // The job this ticket held so far ends here, before its key and flag are overwritten.
    release();
    registry_ = std::exchange(o.registry_, nullptr);
    key_ = std::move(o.key_);
    kind_ = o.kind_;
    flag_ = std::move(o.flag_);
  }
  return *this;
}

JobTicket::~JobTicket() { release(); }

void JobTicket::release() {
  if (registry_) registry_->finish(key_, kind_, flag_);
  // Makes a second release do nothing.
  registry_ = nullptr;
}

JobRegistry& JobRegistry::global() {
  // Never destroyed: a detached job may still use it while the process exits.
  static JobRegistry& registry = *new JobRegistry;
  return registry;
}

std::optional<JobTicket> JobRegistry::try_start(const std::filesystem::path& video, JobKind kind) {
  return try_start(video, kind, std::make_shared<std::atomic<bool>>(false));
}

std::optional<JobTicket> JobRegistry::try_start(const std::filesystem::path& video, JobKind kind,
                                                CancelFlag flag) {
  auto key = job_key(video);
  std::lock_guard lk(mu_);
  // The null flag is never seen by others, as it is replaced below under the same lock.
  auto [it, inserted] = jobs_.try_emplace({key, kind}, nullptr);
  // A cancelled job still winding down does not block its replacement.
  if (!inserted && !it->second->load()) return std::nullopt;
  // The old job keeps its own flag through its ticket and so stays cancelled; only the table now
  // points to the new one.
  it->second = std::move(flag);
  return JobTicket(this, std::move(key), kind, it->second);
}

bool JobRegistry::running(const std::filesystem::path& video, JobKind kind) const {
  std::lock_guard lk(mu_);
  return jobs_.count({job_key(video), kind}) > 0;
}

CancelFlag JobRegistry::flag_of(const std::filesystem::path& video, JobKind kind) const {
  std::lock_guard lk(mu_);
  auto it = jobs_.find({job_key(video), kind});
  return it == jobs_.end() ? nullptr : it->second;
}

void JobRegistry::cancel_video(const std::filesystem::path& video) {
  auto key = job_key(video);
  std::lock_guard lk(mu_);
  for (auto& [k, flag] : jobs_)
    if (k.first == key) flag->store(true);
}

namespace {

std::string folder_prefix(const std::filesystem::path& folder) {
  auto prefix = job_key(folder);
  // The slash keeps "/v/a" from matching "/v/ab/x.mp4".
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  return prefix;
}

}  // namespace

void JobRegistry::cancel_under(const std::filesystem::path& folder) {
  const std::string prefix = folder_prefix(folder);
  std::lock_guard lk(mu_);
  for (auto& [k, flag] : jobs_)
    if (k.first.compare(0, prefix.size(), prefix) == 0) flag->store(true);
}

bool JobRegistry::wait_none_under(const std::filesystem::path& folder,
                                  std::chrono::milliseconds timeout) {
  const std::string prefix = folder_prefix(folder);
  std::unique_lock lk(mu_);
  return finished_.wait_for(lk, timeout, [&] {
    // Keys under the prefix sort right after it.
    auto it = jobs_.lower_bound({prefix, JobKind::Download});
    return it == jobs_.end() || it->first.first.compare(0, prefix.size(), prefix) != 0;
  });
}

// Returns false when the time runs out. It cancels nothing itself, and a replacement job under the
// same key keeps it waiting.
bool JobRegistry::wait_stopped(const std::filesystem::path& video, JobKind kind,
                               std::chrono::milliseconds timeout) {
  const std::pair key{job_key(video), kind};
  std::unique_lock lk(mu_);
  return finished_.wait_for(lk, timeout, [&] { return jobs_.count(key) == 0; });
}

bool JobRegistry::wait_all_stopped(const std::filesystem::path& video,
                                   std::chrono::milliseconds timeout) {
  const std::string key = job_key(video);
  std::unique_lock lk(mu_);
  return finished_.wait_for(lk, timeout, [&] {
    // A video's jobs sit side by side in the table, Download (the first kind) first.
    auto it = jobs_.lower_bound({key, JobKind::Download});
    return it == jobs_.end() || it->first.first != key;
  });
}

void JobRegistry::finish(const std::string& key, JobKind kind, const CancelFlag& flag) {
  {
    std::lock_guard lk(mu_);
    auto it = jobs_.find({key, kind});
    // A cancelled job may end after a fresh one of its kind took its place.
    if (it != jobs_.end() && it->second == flag) jobs_.erase(it);
  }
  // Notifies after the lock is released, so a woken waiter can take it at once, and wakes all
  // because each may wait for a different key.
  finished_.notify_all();
}

}  // namespace tv

#pragma once
// The heartbeat of the upload side: a watch on the current workspace that
// leads to an upload cycle after a quiet period, a periodic sweep of the
// other workspaces, and the eviction and cloud-fill requests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace tv {

class FolderWatcher;

struct SyncWorkerTimings {
  // Silence after the last change before the upload cycle runs.
  std::chrono::milliseconds quiet{500};
  // Longest real wait for a change in one turn.
  std::chrono::milliseconds turn_wait{500};
  // Between two sweeps of the other workspaces (only while online).
  std::chrono::milliseconds sweep_interval{20'000};
  // After a cycle that left something behind (gated by a pull, a failed
  // file): the worker stays dirty and tries again this much later.
  std::chrono::milliseconds incomplete_retry{5'000};
  // After a failed cycle, and after a watch that could not be set up.
  std::chrono::milliseconds failure_pause{10'000};
  // After a failed cycle while the backend is believed unreachable: each try
  // walks the whole workspace, so it waits for the backend to be heard from
  // again (any request that reaches it) or, as a probe, this long.
  std::chrono::milliseconds offline_retry{300'000};
  std::chrono::milliseconds setup_pause{5'000};
};

class SyncWorker {
 public:
  // Times are read from `clock` (the process clock in the application);
  // only the wait for file-system events is real time.
  explicit SyncWorker(base::Clock& clock, SyncWorkerTimings timings = {});
  ~SyncWorker();
  SyncWorker(const SyncWorker&) = delete;
  SyncWorker& operator=(const SyncWorker&) = delete;

  // One turn of the loop: follow a workspace switch, wait for a change, and
  // run whatever is due.
  void turn();

  // The watched workspace; nothing while there is no watch.
  std::optional<std::string> watched_workspace() const;
  // Upload cycles of the watched workspace and periodic sweeps run so far.
  std::uint64_t cycles() const { return cycles_; }
  std::uint64_t sweeps() const { return sweeps_; }
  // Whether a change waits for its upload cycle.
  bool dirty() const { return due_at_.has_value(); }

 private:
  struct Current {
    std::string id;
    std::filesystem::path folder;
  };
  void follow_switch(std::int64_t now);
  void upload_cycle(std::int64_t now);
  void periodic_sweep(std::int64_t now);
  void requested_pulls();

  base::Clock& clock_;
  SyncWorkerTimings timings_;
  std::uint64_t last_revision_ = UINT64_MAX;
  std::unique_ptr<FolderWatcher> watcher_;
  std::optional<Current> current_;
  std::optional<std::int64_t> due_at_;     // monotonic ms the next cycle may run
  std::int64_t paused_until_ = 0;          // monotonic ms
  std::optional<std::int64_t> failed_at_;  // monotonic ms of the last failed cycle
  std::int64_t last_sweep_ = 0;            // monotonic ms
  std::uint64_t cycles_ = 0;
  std::uint64_t sweeps_ = 0;
};

// Asks the worker for an upload cycle of the watched workspace after the
// quiet period (a local copy was kept over a remote change).
void wake_upload_cycle();
// Asks the worker for a pull of the workspace once no pull runs (the running
// one may have been planned before a change that came meanwhile).
void request_pull_after_running(std::string_view workspace_id);

// Thread body started once per process: removes the download temporaries a
// killed run left, installs the realtime side's requests, then turns the
// worker forever on the process clock.
void run_sync_worker();

}  // namespace tv

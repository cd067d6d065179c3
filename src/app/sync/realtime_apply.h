#pragma once
// Applying the realtime connection's row changes to the workspace folder,
// and the reconcile (a full pull) it asks for once per connection or when a
// message has an unexpected shape.
//
// Changes run on a small pool of detached threads: a relpath's changes in
// the order they came, different relpaths side by side. Neither call here
// ever waits for disk or network.

#include <functional>
#include <string_view>

#include "app/sync/realtime_messages.h"
#include "base/json.h"

namespace tv {

// One "postgres_changes" message for the connection's workspace.
void handle_realtime_change(const base::json::Json& message, std::string_view workspace_id);

// A pull of the current workspace (read when the thread runs) on a thread
// of its own.
void spawn_reconcile();

// The body of one change's work: up to `attempts` tries, the sign-in checked
// before each. Blocks; handle_realtime_change queues it.
void apply_realtime_change(const RealtimeChange& change);

// The body of a reconcile. Blocks.
void reconcile_current_workspace();

// What the change application asks of the sync worker. Unset members do
// nothing; the worker installs them.
struct RealtimeWorkerHooks {
  // A local copy was kept over a remote change: its upload should follow.
  std::function<void(std::string_view workspace_id)> mark_dirty;
  // A pull was already running when a reconcile came, and may have been
  // planned before the change: another one should follow it.
  std::function<void(std::string_view workspace_id)> request_pull;
};
void set_realtime_worker_hooks(RealtimeWorkerHooks hooks);

// Waits until no change or reconcile is queued or running; for tests and
// the benchmark. False when `bound_ms` of real time passed first.
bool wait_realtime_work_idle(std::int64_t bound_ms);

}  // namespace tv

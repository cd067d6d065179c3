/*
 * Drives spawned coroutines. spawn moves the root frame into a shared TaskState and posts its
 * first resume, and later wakes come back through the loop to resume_now. That function frees the
 * frame and its set entry once the task finishes, while cancel_all does so when the scope ends
 * first.
 */
#include "reactive/async/task.h"

#include "base/log.h"

namespace tv::rx {

void TaskState::destroy_frames() {
  if (!root) return;
  // root is emptied before destroy(), so a destructor in the frame that leads back here finds
  // nothing to destroy twice.
  auto h = std::exchange(root, {});
  h.destroy();
}

namespace {

void report_failure(std::coroutine_handle<> root_handle) {
  auto root = std::coroutine_handle<Task<void>::promise_type>::from_address(root_handle.address());
  if (!root.promise().error) return;
  try {
    std::rethrow_exception(root.promise().error);
  } catch (const std::exception& e) {
    base::diag("task", "task ended with an exception: {}", e.what());
  } catch (...) {
    base::diag("task", "task ended with an exception");
  }
}

}  // namespace

void resume_now(const std::shared_ptr<TaskState>& state, std::coroutine_handle<> h) {
  if (!state) {
    h.resume();
    return;
  }
  // After a cancel, h may point into a destroyed frame, so the state is checked before h is
  // touched.
  if (state->cancelled || state->done || !state->root) return;
  state->running = true;
  h.resume();
  state->running = false;
  if (state->done || state->cancelled) {
    if (state->done && state->root) report_failure(state->root);
    auto keep = state;
    keep->destroy_frames();
    if (keep->scope) {
      keep->scope->tasks_.erase(keep);
      keep->scope = nullptr;
    }
  }
}

void wake(const std::shared_ptr<TaskState>& state, std::coroutine_handle<> h) {
  post([state, h] { resume_now(state, h); });
}

void TaskScope::spawn(Task<void> task) {
  auto state = std::make_shared<TaskState>();
  auto h = task.release();
  h.promise().state = state;
  state->root = h;
  state->scope = this;
  tasks_.insert(state);
  wake(state, h);
}

void TaskScope::cancel_all() {
  // The set is moved out first, so a frame destructor that spawns into this scope cannot disturb
  // the iteration.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (const auto& t : tasks) {
    t->cancelled = true;
    t->scope = nullptr;
    // A task running right now (it ended its own scope) is destroyed by
    // resume_now as soon as it parks again.
    if (!t->running) t->destroy_frames();
  }
}

TaskScope& process_scope() {
  static TaskScope* scope = new TaskScope();
  return *scope;
}

}  // namespace tv::rx

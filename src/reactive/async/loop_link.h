#pragma once
// The way back to one loop from work running off it (blocking jobs, worker
// threads). The loop can end while such work still runs: a test tearing its
// page down, the window closing at quit. A post through the link of a loop
// that has ended, or is ending, is dropped with one diagnostic line instead of
// reaching a loop that is gone.

#include <functional>
#include <memory>
#include <mutex>

namespace tv::rx {

class Executor;

class LoopLink {
 public:
  // A null loop makes a link that drops every post (no loop installed).
  explicit LoopLink(Executor* loop);
  LoopLink(const LoopLink&) = delete;
  LoopLink& operator=(const LoopLink&) = delete;

  // Runs `fn` on the loop thread at a later turn. Safe from any thread.
  // Returns false when the loop has ended and `fn` was dropped.
  bool post(std::function<void()> fn);
  // Work off the loop that a test's virtual loop waits for; counted on the
  // loop the work started on, and ignored once that loop has ended.
  void begin_outside_work();
  void end_outside_work();

  // Called by the loop as it ends, while it can still take posts: returns
  // once no post through the link is under way; every later one is dropped.
  void close();

 private:
  std::mutex mu_;
  Executor* loop_;
};

// The link to the loop installed now (one that drops every post when none is).
std::shared_ptr<LoopLink> current_loop();

}  // namespace tv::rx

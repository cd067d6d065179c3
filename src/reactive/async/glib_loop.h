#pragma once
// The production loop: the default GLib main context on the main thread.

#include <memory>

#include "reactive/async/executor.h"

namespace tv::rx {

namespace detail {
struct GlibQueue;
}

class GlibLoop final : public Executor {
 public:
  // Installs itself as the process loop; the previous one comes back at the end.
  GlibLoop();
  ~GlibLoop() override;
  GlibLoop(const GlibLoop&) = delete;
  GlibLoop& operator=(const GlibLoop&) = delete;

  void post(std::function<void()> fn) override;
  std::uint64_t post_after(std::int64_t ms, std::function<void()> fn) override;
  void cancel_timer(std::uint64_t id) override;
  std::int64_t now_ms() override;

  // Iterates the default context until `done` returns true (tests and tools
  // that have no GTK main loop of their own).
  void run_until(const std::function<bool()>& done);

 private:
  Executor* previous_;
  // Shared with every closure queued on the GLib context, which may outlive
  // this loop there (and be dispatched by a later loop's iterations).
  std::shared_ptr<detail::GlibQueue> queue_;
};

}  // namespace tv::rx

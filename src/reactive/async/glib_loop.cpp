#include "reactive/async/glib_loop.h"

#include <atomic>

#include <glib.h>

#include "base/log.h"

namespace tv::rx {

namespace detail {

struct GlibQueue {
  std::atomic<bool> ended{false};
  std::atomic<long> waiting{0};  // queued closures not yet freed
};

}  // namespace detail

namespace {

// A closure queued on the default context: GLib keeps sources there after
// this loop ends, and the next loop's iterations would otherwise run calls
// meant for a world that is gone.
struct Queued {
  std::shared_ptr<detail::GlibQueue> queue;
  std::function<void()> fn;
};

gboolean run_once(gpointer data) {
  auto* q = static_cast<Queued*>(data);
  if (!q->queue->ended.load(std::memory_order_acquire)) q->fn();
  return G_SOURCE_REMOVE;
}

void free_queued(gpointer data) {
  auto* q = static_cast<Queued*>(data);
  q->queue->waiting.fetch_sub(1, std::memory_order_relaxed);
  delete q;
}

}  // namespace

GlibLoop::GlibLoop() : queue_(std::make_shared<detail::GlibQueue>()) {
  previous_ = has_executor() ? &executor() : nullptr;
  set_executor(this);
}

GlibLoop::~GlibLoop() {
  close_link();
  set_executor(previous_);
  queue_->ended.store(true, std::memory_order_release);
  if (long n = queue_->waiting.load(std::memory_order_relaxed); n > 0)
    base::diag("reactive", "the loop ended with {} calls still queued; dropped", n);
}

void GlibLoop::post(std::function<void()> fn) {
  // An idle source at default priority runs in posting order, after pending
  // input and before redraws, and attaching it is safe from any thread.
  GSource* src = g_idle_source_new();
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  queue_->waiting.fetch_add(1, std::memory_order_relaxed);
  g_source_set_callback(src, run_once, new Queued{queue_, std::move(fn)}, free_queued);
  g_source_attach(src, g_main_context_default());
  g_source_unref(src);
}

std::uint64_t GlibLoop::post_after(std::int64_t ms, std::function<void()> fn) {
  guint interval = ms <= 0 ? 0 : static_cast<guint>(ms > G_MAXUINT ? G_MAXUINT : ms);
  queue_->waiting.fetch_add(1, std::memory_order_relaxed);
  return g_timeout_add_full(G_PRIORITY_DEFAULT, interval, run_once,
                            new Queued{queue_, std::move(fn)}, free_queued);
}

void GlibLoop::cancel_timer(std::uint64_t id) {
  GSource* src = g_main_context_find_source_by_id(nullptr, static_cast<guint>(id));
  if (src) g_source_destroy(src);
}

std::int64_t GlibLoop::now_ms() {
  return g_get_monotonic_time() / 1000;
}

void GlibLoop::run_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace tv::rx

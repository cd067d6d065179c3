#include "reactive/async/glib_loop.h"

#include <glib.h>

namespace tv::rx {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_fn(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

GlibLoop::GlibLoop() {
  previous_ = has_executor() ? &executor() : nullptr;
  set_executor(this);
}

GlibLoop::~GlibLoop() {
  set_executor(previous_);
}

void GlibLoop::post(std::function<void()> fn) {
  // An idle source at default priority runs in posting order, after pending
  // input and before redraws, and attaching it is safe from any thread.
  GSource* src = g_idle_source_new();
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  g_source_set_callback(src, run_once, new std::function<void()>(std::move(fn)), free_fn);
  g_source_attach(src, g_main_context_default());
  g_source_unref(src);
}

std::uint64_t GlibLoop::post_after(std::int64_t ms, std::function<void()> fn) {
  guint interval = ms <= 0 ? 0 : static_cast<guint>(ms > G_MAXUINT ? G_MAXUINT : ms);
  return g_timeout_add_full(G_PRIORITY_DEFAULT, interval, run_once,
                            new std::function<void()>(std::move(fn)), free_fn);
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

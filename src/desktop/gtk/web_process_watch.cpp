#include "desktop/gtk/web_process_watch.h"

#include <algorithm>

#include <webkit2/webkit2.h>


namespace tv::desktop {
namespace {

// The GLib context's own clock and timers rather than the program's loop:
// the view, and this watch with it, may outlive a loop (a test's window
// shared by tests that each run a loop of their own).
std::int64_t now_ms() { return g_get_monotonic_time() / 1000; }

// An answer finds its watch through this; the watch may be gone by then.
struct Question {
  std::weak_ptr<WebProcessWatch*> watch;
  std::uint64_t generation;
};

}  // namespace

WebProcessWatch::WebProcessWatch(WebKitWebView* view, Timing timing,
                                 std::function<void(std::int64_t)> on_silent)
    : view_(view), timing_(timing), on_silent_(std::move(on_silent)) {
  g_signal_connect_swapped(view_, "notify::is-web-process-responsive",
                           G_CALLBACK(+[](WebProcessWatch* self) { self->on_responsive_changed(); }),
                           this);
}

WebProcessWatch::~WebProcessWatch() {
  *self_ = nullptr;
  g_signal_handlers_disconnect_by_data(view_, this);
  if (timer_) g_source_remove(timer_);
}

void WebProcessWatch::set_watching(bool on) {
  watching_ = on;
  asked_at_.reset();
  // Silence from before counts from now: the page has just answered.
  if (on && unresponsive_since_) unresponsive_since_ = now_ms();
  // Unwatched, the timer runs out at its next tick: a page given up on (or
  // not loaded yet) costs no wake-ups.
  if (on) arm();
}

void WebProcessWatch::restart() {
  ++generation_;
  asked_at_.reset();
  unresponsive_since_.reset();
}

void WebProcessWatch::on_responsive_changed() {
  if (webkit_web_view_get_is_web_process_responsive(view_))
    unresponsive_since_.reset();
  else if (!unresponsive_since_)
    unresponsive_since_ = now_ms();
}

void WebProcessWatch::arm() {
  if (timer_) return;
  // The grace is checked at least as often as the page is asked.
  const std::int64_t every = std::max<std::int64_t>(1, std::min(timing_.ask_every_ms, timing_.grace_ms));
  due_at_ = now_ms() + every;
  timer_ = g_timeout_add(static_cast<guint>(every), +[](gpointer data) -> gboolean {
    auto* self = static_cast<WebProcessWatch*>(data);
    self->timer_ = 0;
    self->tick();
    return G_SOURCE_REMOVE;
  }, this);
}

void WebProcessWatch::tick() {
  auto self = self_;
  // A tick far later than it was due means this program was held up (the
  // machine overloaded, the process stopped or under a debugger, its loop
  // blocked): the page could not have been heard in that time either, so
  // its silence so far proves nothing and counts afresh from now.
  const std::int64_t now = now_ms();
  if (now - due_at_ > std::max<std::int64_t>(timing_.grace_ms / 2, 1)) {
    if (asked_at_) asked_at_ = now;
    if (unresponsive_since_) unresponsive_since_ = now;
  }
  check();
  // on_silent may have ended this watch (the host going away with it).
  if (!*self) return;
  if (!watching_) return;
  if (!asked_at_) ask();
  arm();
}

void WebProcessWatch::check() {
  if (!watching_) return;
  std::optional<std::int64_t> since = asked_at_;
  if (unresponsive_since_ && (!since || *unresponsive_since_ < *since)) since = unresponsive_since_;
  if (!since) return;
  const std::int64_t silent = now_ms() - *since;
  if (silent < timing_.grace_ms) return;
  restart();
  on_silent_(silent);
}

void WebProcessWatch::ask() {
  asked_at_ = now_ms();
  // A bare number: no page state is read or touched.
  webkit_web_view_evaluate_javascript(
      view_, "0", 1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Question> q(static_cast<Question*>(data));
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err);
        if (v) g_object_unref(v);
        if (err) g_error_free(err);
        auto watch = q->watch.lock();
        if (!watch || !*watch || (*watch)->generation_ != q->generation) return;
        (*watch)->asked_at_.reset();
      },
      new Question{self_, generation_});
}

}  // namespace tv::desktop

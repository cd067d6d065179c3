#include "page_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/media_loopback.h"
#include "reactive/loop_check.h"
#include "support/testsupport.h"
#include "web_process_stacks.h"

namespace tv::desktop::testing {

void PageTest::SetUp() {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  // With a display named, a page test that cannot reach it has failed, not
  // been skipped: a skip would let a whole run pass without its pages. The
  // server may refuse a connection while many test processes start at once,
  // so the first connection is tried a few times.
  static const bool initialised = [] {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (gtk_init_check(nullptr, nullptr)) return true;
      g_usleep(200 * 1000);
    }
    return false;
  }();
  if (!initialised) GTEST_FAIL() << "GTK could not open the display " << std::getenv("DISPLAY");
  loop_ = std::make_unique<rx::GlibLoop>();
  rx::set_off_loop_policy(rx::OffLoopPolicy::Abort);
  host_ = std::make_unique<WebViewHost>(host_options());
  GtkWidget* win = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(win), 800, 600);
  gtk_container_add(GTK_CONTAINER(win), host_->widget());
  gtk_widget_show_all(win);
  window_ = win;
  // A web process starting on cores the rest of the machine keeps busy can
  // take most of a minute; a page that never starts is still caught.
  ASSERT_TRUE(wait_for([&] { return host_->ready(); }, 60000 * testsupport::time_factor()))
      << "the page never started its runtime";
}

void PageTest::TearDown() {
  if (!host_) return;
  host_->runtime().unmount_all();
  drain();
  desktop::end_media_on_loopback();
  gtk_container_remove(GTK_CONTAINER(window_), host_->widget());
  host_.reset();
  gtk_widget_destroy(GTK_WIDGET(window_));
  drain();
  loop_.reset();
}

bool save_view_snapshot(GtkWidget* view, const std::string& path) {
  struct Wait {
    cairo_surface_t* surface = nullptr;
    bool done = false;
  } wait;
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
      nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        w->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
        w->done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(nullptr, TRUE);
  if (!wait.surface) return false;
  const bool ok = cairo_surface_write_to_png(wait.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(wait.surface);
  return ok;
}

bool PageTest::save_snapshot(const std::string& path) { return save_view_snapshot(host_->widget(), path); }

bool PageTest::wait_for(const std::function<bool()>& done, int deadline_ms) {
  gint64 end = g_get_monotonic_time() + gint64(deadline_ms) * 1000;
  // Wakes the blocking iteration now and then so the deadline is seen.
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (g_get_monotonic_time() > end) {
      ADD_FAILURE() << "timed out waiting";
      // Once per run: the engine's stacks say whether it is stuck or slow.
      static bool stacks_shown = false;
      if (!std::exchange(stacks_shown, true)) std::fprintf(stderr, "%s", web_engine_stacks().c_str());
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

void PageTest::show_in_a_real_window() {
  GtkWidget* view = host_->widget();
  GtkWidget* offscreen = static_cast<GtkWidget*>(window_);
  GtkWidget* shown = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(shown), 800, 600);
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(offscreen), view);
  gtk_container_add(GTK_CONTAINER(shown), view);
  g_object_unref(view);
  gtk_widget_destroy(offscreen);
  gtk_widget_show_all(shown);
  window_ = shown;
}

void PageTest::drain() {
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

base::json::Json PageTest::js(const std::string& script) {
  // A round trip through the page also lets earlier patches land first:
  // evaluations run in the order they were sent.
  drain();
  // A page whose web process ended (the engine stuck on a playing video, a
  // crash) comes back mounted again: the script is asked of the new page,
  // once it holds what the old one did.
  for (int attempt = 1;; ++attempt) {
    if (!host_->ready() && !wait_for([&] { return host_->ready(); }, 60000 * testsupport::time_factor()))
      return base::json::Json();
    bool done = false;
    bool page_ended = false;
    base::json::Json out;
    // A block, so that scripts may declare the same names.
    host_->evaluate("{" + script + "\n}", [&](base::Result<std::string> r) {
      done = true;
      if (!r.ok()) {
        page_ended = r.error().message() == kPageEndedError && attempt < 3;
        if (!page_ended) ADD_FAILURE() << "script failed: " << r.error().chain() << "\n" << script;
        return;
      }
      auto j = base::json::Json::parse(*r, nullptr, false);
      out = j.is_discarded() ? base::json::Json() : j;
    });
    wait_for([&] { return done; });
    if (!page_ended) return out;
    std::fprintf(stderr, "the page's web process ended under a script; asking the new page\n");
  }
}

std::string PageTest::page_html() {
  auto v = js("document.getElementById('tv-root').innerHTML");
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace tv::desktop::testing

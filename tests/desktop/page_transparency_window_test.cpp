// The page transparency step in a real window under Xvfb: the window as the
// application builds it, the GDK event hook and a turn asked from another
// thread.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <thread>

#include "desktop/gtk/step_hook.h"
#include "desktop/gtk/window_chrome.h"
#include "desktop/main_step.h"
#include "desktop/page_transparency.h"
#include "reactive/async/glib_loop.h"
#include "support/testsupport.h"

namespace tv::desktop {
namespace {

bool iterate_until(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

TEST(PageTransparencyWindowTest, TransparentOnceAndTurnsFromOtherThreads) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  rx::GlibLoop loop;
  testsupport::DiagCapture diag;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  GtkWidget* view = webkit_web_view_new();
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  WindowChrome chrome = add_window_chrome(GTK_WINDOW(window), GTK_OVERLAY(overlay), view);
  install_step_event_hook(window);
  std::atomic<int> turns{0};
  const auto id = add_page_transparency_step([&] { ++turns; });
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>page</p>", nullptr);

  ASSERT_TRUE(iterate_until([&] { return diag.lines().size() >= 1 && turns > 0; }));
  // The view keeps the ground it was given (WebKit's own here).
  GdkRGBA bg{};
  webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(view), &bg);
  EXPECT_EQ(bg.alpha, 1.0);
  // The strip with the window buttons lies over the page's top.
  EXPECT_EQ(gtk_widget_get_parent(chrome.strip), chrome.overlay);
  EXPECT_GE(gtk_widget_get_allocated_height(chrome.strip), kChromeHeight);

  // More events, one line all the same.
  gtk_window_resize(GTK_WINDOW(window), 950, 650);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);

  // A turn asked from another thread runs the step without any input.
  const int before = turns;
  std::thread([] { request_main_step(); }).join();
  ASSERT_TRUE(iterate_until([&] { return turns > before; }));
  EXPECT_EQ(diag.lines(),
            std::vector<std::string>{"[main] main window made transparent"});

  // A paint of the window brings one turn after it, however many of its GDK
  // windows it covers (a playing video paints it 30 times a second, and its
  // draw asks for a turn too); other events of it run one at once.
  iterate_until([] { return !g_main_context_pending(nullptr); });
  int draws = 0;
  const gulong drawn = g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                                                ++*static_cast<int*>(n);
                                                return FALSE;
                                              }),
                                              &draws);
  const int before_paints = turns;
  for (int i = 1; i <= 3; ++i) {
    const int seen = draws;
    gtk_widget_queue_draw(window);
    ASSERT_TRUE(iterate_until([&] { return draws > seen && turns >= before_paints + i; }));
  }
  iterate_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(turns, before_paints + 3);
  const int before_focus = turns;
  GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
  focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  focus->focus_change.in = TRUE;
  gdk_event_put(focus);
  gdk_event_free(focus);
  EXPECT_TRUE(iterate_until([&] { return turns > before_focus; }));
  g_signal_handler_disconnect(view, drawn);

  remove_main_step(id);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace tv::desktop

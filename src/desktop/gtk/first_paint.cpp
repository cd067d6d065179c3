#include "desktop/gtk/first_paint.h"

#include <cstdlib>

#include <webkit2/webkit2.h>

#include "base/log.h"

namespace tv::desktop {

void report_first_paint_when_asked(GtkWidget* web_view) {
  const char* asked = std::getenv(kReportFirstPaintEnv);
  if (!asked || !*asked) return;
  // Scripts run in the order they were sent, so this waits behind the
  // patch; the second animation frame comes after the frame that shows it.
  static const char kAfterNextFrame[] =
      "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(web_view), kAfterNextFrame, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer) {
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            res, &err);
        if (v) g_object_unref(v);
        if (err) g_error_free(err);
        base::diag("startup", "first paint");
      },
      nullptr);
}

void report_startup_step(std::string_view step, std::chrono::steady_clock::time_point& since) {
  const auto now = std::chrono::steady_clock::now();
  const char* asked = std::getenv("TESSARVOLDE_STARTUP_TIMES");
  if (asked && *asked)
    base::diag("startup", "{}: {} us", step,
               std::chrono::duration_cast<std::chrono::microseconds>(now - since).count());
  since = now;
}

}  // namespace tv::desktop

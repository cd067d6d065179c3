#include "desktop/gtk/first_paint.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "base/first_paint_gate.h"
#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv::desktop {

std::string first_paint_script(std::string_view wanted) {
  // Scripts run in the order they were sent, so this waits behind the
  // patch; the second animation frame comes after the frame that shows it.
  std::string list;
  std::size_t from = 0;
  while (from <= wanted.size()) {
    const auto nl = std::min(wanted.find('\n', from), wanted.size());
    const std::string_view selector = base::text::trim(wanted.substr(from, nl - from));
    if (!selector.empty()) list += (list.empty() ? "" : ",") + base::json::quote(selector);
    from = nl + 1;
  }
  return "const wanted = [" + list +
         "];\n"
         "const ready = () => wanted.every((s) => document.querySelector(s));\n"
         "if (!ready()) await new Promise((r) => {\n"
         "  const seen = new MutationObserver(() => { if (ready()) { seen.disconnect(); r(); } });\n"
         "  seen.observe(document, {subtree: true, childList: true, attributes: true});\n"
         "});\n"
         "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));\n"
         "return 1;";
}

namespace {

// Runs `done` on the loop once `script` has ended in the page, however it
// ended (a page that went away ends it too).
void after_script(GtkWidget* web_view, const std::string& script, std::function<void()> done) {
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(web_view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            res, &err);
        if (v) g_object_unref(v);
        if (err) g_error_free(err);
        (*then)();
      },
      new std::function<void()>(std::move(done)));
}

}  // namespace

void report_first_paint_when_asked(GtkWidget* web_view) {
  const char* asked = std::getenv(kReportFirstPaintEnv);
  if (!asked || !*asked) return;
  // "1" asks for the first frame whatever it shows.
  after_script(web_view, first_paint_script(std::string_view(asked) == "1" ? "" : asked),
               [] { base::diag("startup", "first paint"); });
}

void open_first_paint_gate_after_frame(GtkWidget* web_view) {
  // Opening twice is harmless: the second finds nothing waiting.
  g_timeout_add_seconds(
      kFirstPaintLimitSecs,
      [](gpointer) -> gboolean {
        base::first_paint_gate().open();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  after_script(web_view, first_paint_script(""), [] { base::first_paint_gate().open(); });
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

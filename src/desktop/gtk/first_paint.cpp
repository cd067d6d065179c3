#include "desktop/gtk/first_paint.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <webkit2/webkit2.h>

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

void report_first_paint_when_asked(GtkWidget* web_view) {
  const char* asked = std::getenv(kReportFirstPaintEnv);
  if (!asked || !*asked) return;
  // "1" asks for the first frame whatever it shows.
  const std::string script = first_paint_script(std::string_view(asked) == "1" ? "" : asked);
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(web_view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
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

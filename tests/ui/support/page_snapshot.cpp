#include "ui/support/page_snapshot.h"

#include <filesystem>

#include <webkit2/webkit2.h>

namespace tv {

bool save_page_snapshot(GtkWidget* view, const std::string& name) {
  struct Wait {
    cairo_surface_t* surface = nullptr;
    bool done = false;
  } wait;
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        w->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
        w->done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(nullptr, TRUE);
  if (!wait.surface) return false;
  std::filesystem::create_directories(TV_UI_SCREENSHOTS);
  const std::string path = std::string(TV_UI_SCREENSHOTS) + "/" + name;
  const bool ok = cairo_surface_write_to_png(wait.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(wait.surface);
  return ok;
}

}  // namespace tv

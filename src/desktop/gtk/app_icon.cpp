/*
 * Decodes the embedded SVG through a pixbuf loader and makes the result the toolkit's default
 * window icon.
 */
#include "desktop/gtk/app_icon.h"

#include <gtk/gtk.h>

#include "base/log.h"
#include "embedded/desktop_assets.h"

namespace tv::desktop {

bool use_app_icon() {
  const auto svg = embedded::desktop_assets::find("desktop/tessarvolde.svg");
  if (!svg) return false;
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", &error);
  if (loader) {
    // The About dialog shows the largest picture of the default list as it is.
    gdk_pixbuf_loader_set_size(loader, 128, 128);
    // A loader must be closed before its last reference goes, even after a failed write. That
    // close gets no error slot, because `error` is already set.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(),
                                &error))
      gdk_pixbuf_loader_close(loader, &error);
    else
      gdk_pixbuf_loader_close(loader, nullptr);
  }
  // Borrowed from the loader, so the loader is released only after the icon is set.
  GdkPixbuf* icon = loader && !error ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (icon) gtk_window_set_default_icon(icon);
  if (error) {
    base::diag("main", "application icon: {}", error->message);
    g_error_free(error);
  }
  if (loader) g_object_unref(loader);
  return icon != nullptr;
}

}  // namespace tv::desktop

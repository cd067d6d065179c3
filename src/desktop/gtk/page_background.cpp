#include "desktop/gtk/page_background.h"

#include <fmt/format.h>

namespace tv::desktop {

bool paint_window_background(GtkWindow* window, const std::string& css_colour) {
  GdkRGBA parsed{};
  if (!gdk_rgba_parse(&parsed, css_colour.c_str())) return false;
  // Written back from the parsed value: a stylesheet value never reaches the
  // toolkit's CSS parser as text.
  gchar* colour = gdk_rgba_to_string(&parsed);
  const std::string css = fmt::format("window {{ background-color: {}; }}", colour);
  g_free(colour);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  return true;
}

}  // namespace tv::desktop

#include "desktop/gtk/tooltip_placement.h"

namespace tv::desktop {

namespace {

// Between the tooltip's lower edge and the pointer's tip.
constexpr int kGapAbovePointer = 6;
constexpr const char* kTamed = "tv-tooltip-tamed";

// After the toolkit placed the tooltip: one that starts below the pointer
// goes above it, when there is room on the monitor.
void lift_above_pointer(GdkWindow* window, gpointer, gpointer, gboolean, gboolean, gpointer) {
  GdkDisplay* display = gdk_window_get_display(window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return;
  int px = 0, py = 0;
  gdk_device_get_position(pointer, nullptr, &px, &py);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  const int height = gdk_window_get_height(window);
  if (y < py) return;  // already above
  GdkRectangle area{};
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_point(display, px, py), &area);
  const int above = py - kGapAbovePointer - height;
  if (above < area.y) return;  // no room: under the pointer it stays, but lets it through
  gdk_window_move(window, x, above);
}

void watch_placement(GtkWidget* tooltip, gpointer) {
  GdkWindow* window = gtk_widget_get_window(tooltip);
  if (window) g_signal_connect(window, "moved-to-rect", G_CALLBACK(lift_above_pointer), nullptr);
}

void tame(GtkWindow* tooltip) {
  g_object_set_data(G_OBJECT(tooltip), kTamed, GINT_TO_POINTER(1));
  // No input region: the pointer and its presses go to what lies beneath.
  cairo_region_t* none = cairo_region_create();
  gtk_widget_input_shape_combine_region(GTK_WIDGET(tooltip), none);
  cairo_region_destroy(none);
  if (gtk_widget_get_realized(GTK_WIDGET(tooltip)))
    watch_placement(GTK_WIDGET(tooltip), nullptr);
  else
    g_signal_connect(tooltip, "realize", G_CALLBACK(watch_placement), nullptr);
}

// Runs before the web view's own handler, which it leaves to answer: the
// toolkit's tooltip window exists by the time a tooltip is asked for.
gboolean on_query_tooltip(GtkWidget*, int, int, gboolean, GtkTooltip*, gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_TOOLTIP && !g_object_get_data(G_OBJECT(w), kTamed))
      tame(w);
  }
  g_list_free(windows);
  return FALSE;
}

}  // namespace

void keep_tooltips_off_the_controls_below(GtkWidget* view) {
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
}

}  // namespace tv::desktop
